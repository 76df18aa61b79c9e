/*
 * Redraws one line of standard error in place by returning to its start, and remembers its width
 * so that a shorter line, or a clear, can blank what the longer one left.
 */
#include "host/process/terminal.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// The width of the progress line drawn last; 0 when none is drawn.
std::size_t progress_line_width = 0;

bool terminal_takes_escapes() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

}  // namespace

std::mutex& terminal_lock() {
  static std::mutex lock;
  return lock;
}

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

bool officer_present() { return isatty(STDIN_FILENO) == 1 && stderr_is_terminal(); }

void draw_progress_line(const std::string& line) {
  if (terminal_takes_escapes()) {
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
  } else {
    // Without escapes the old tail is overwritten: after a line of 40 bytes, one of 32 is followed
    // by 8 spaces.
    const std::size_t blanks = progress_line_width > line.size() ? progress_line_width - line.size() : 0;
    std::fprintf(stderr, "\r%s%s", line.c_str(), std::string(blanks, ' ').c_str());
  }
  std::fflush(stderr);
  // At least 1, so that an empty line still counts as drawn; 0 would make clear_progress_line()
  // skip it.
  progress_line_width = std::max(line.size(), std::size_t{1});
}

void clear_progress_line() {
  if (progress_line_width == 0) return;
  if (terminal_takes_escapes())
    std::fputs("\r\033[K", stderr);
  else
    std::fprintf(stderr, "\r%s\r", std::string(progress_line_width, ' ').c_str());
  progress_line_width = 0;
}

}  // namespace host
