// `tarvos help [COMMAND]`: the manual page of the command, or of tarvos as a
// whole, shown with man when standard output is a terminal and the page is
// there; otherwise the command's --help.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace host {

struct HelpCommand {
  CLI::App* app = nullptr;
  std::string command;  // empty: tarvos as a whole

  // The exit status: 0, or 2 for a name that is not a tarvos command.
  int run(const CLI::App& tarvos) const;
};

// Adds the subcommand to the tarvos command line.
void add_help_command(CLI::App& tarvos, HelpCommand& command);

}  // namespace host
