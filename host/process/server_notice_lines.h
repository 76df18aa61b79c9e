// The payroll database server's notices on standard error as the command's
// other messages: under the terminal's lock, over the progress bar's line.
#pragma once

namespace host {

// Sends the server's notices of every connection of the process there.
void show_server_notices_on_the_terminal();

}  // namespace host
