// `tarvos init DB` creates the payroll's tables; `tarvos init --demo DB` also
// fills the sample payroll, into an empty database only.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace host {

struct InitCommand {
  CLI::App* app = nullptr;
  std::string database;
  bool demo = false;

  // The exit status.
  int run();
};

void add_init_command(CLI::App& tarvos, InitCommand& command);

}  // namespace host
