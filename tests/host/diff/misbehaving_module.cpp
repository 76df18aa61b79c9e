// A module file that passes the loader's check and misbehaves as it loads,
// as TARVOS_TEST_MODULE_BEHAVIOUR says: `hang` (deaf to SIGINT and SIGTERM),
// `flood` (64 MiB on standard error, then exit status 1), `note_then_crash`
// (a line on standard error, then SIGSEGV), `status_3` (exit status 3).  Its
// process id goes into the file TARVOS_TEST_MODULE_MARKER names first.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

__attribute__((constructor)) void misbehave() {
  const char* behaviour = std::getenv("TARVOS_TEST_MODULE_BEHAVIOUR");
  const char* marker = std::getenv("TARVOS_TEST_MODULE_MARKER");
  if (behaviour == nullptr || marker == nullptr) return;
  const std::string what = behaviour;
  if (what == "hang") {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
  }
  if (FILE* f = std::fopen(marker, "w")) {
    std::fprintf(f, "%d", static_cast<int>(getpid()));
    std::fclose(f);
  }
  if (what == "hang")
    for (;;) pause();
  if (what == "flood") {
    static char line[4096];
    std::memset(line, 'x', sizeof line);
    for (int i = 0; i < 16384; ++i)
      if (write(STDERR_FILENO, line, sizeof line) < 0) break;
    _exit(1);
  }
  if (what == "note_then_crash") {
    const char note[] = "a note before the crash\n";
    if (write(STDERR_FILENO, note, sizeof note - 1) < 0) _exit(1);
    raise(SIGSEGV);
  }
  if (what == "status_3") _exit(3);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void TARVOS() {}
