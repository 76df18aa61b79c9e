/*
 * Registers a callback that holds the terminal's lock from clearing the bar to printing the
 * notice, so no other lock holder's output lands between them.
 */
#include "host/process/server_notice_lines.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "host/process/terminal.h"
#include "outside/engines/postgres/server_notices.h"

namespace host {

namespace {

void notice_line(const std::string& line) {
  std::lock_guard<std::mutex> hold(terminal_lock());
  clear_progress_line();
  std::fprintf(stderr, "tarvos: %s\n", line.c_str());
}

}  // namespace

void show_server_notices_on_the_terminal() { outside::send_server_notices_to(notice_line); }

}  // namespace host
