#include "host/output/standard_output.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace host {

namespace {

// The reason of the first write standard output refused; 0 before.
int first_refusal = 0;

StandardOutputLost lost(int error) {
  if (first_refusal == 0) first_refusal = error;
  return StandardOutputLost(std::string("cannot write standard output: ") + std::strerror(first_refusal));
}

}  // namespace

void ignore_closed_pipes() {
  struct sigaction ignoring {};
  ignoring.sa_handler = SIG_IGN;
  sigemptyset(&ignoring.sa_mask);
  sigaction(SIGPIPE, &ignoring, nullptr);
}

void write_standard_output(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) throw lost(errno);
}

void flush_standard_output() {
  if (std::fflush(stdout) != 0) throw lost(errno);
  // A write refused earlier whose buffer was dropped: the text is lost all
  // the same.
  if (std::ferror(stdout)) throw lost(first_refusal != 0 ? first_refusal : EIO);
}

}  // namespace host
