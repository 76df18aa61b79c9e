#include "host/process/terminal.h"

#include <unistd.h>

#include <cstdio>

namespace host {

namespace {
bool progress_line_drawn = false;
}  // namespace

std::mutex& terminal_lock() {
  static std::mutex lock;
  return lock;
}

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

bool officer_present() { return isatty(STDIN_FILENO) == 1 && stderr_is_terminal(); }

void clear_progress_line() {
  if (!progress_line_drawn) return;
  std::fputs("\r\033[K", stderr);
  progress_line_drawn = false;
}

void note_progress_line_drawn() { progress_line_drawn = true; }

}  // namespace host
