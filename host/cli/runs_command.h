// `tarvos runs DB`: the liquidations recorded in TARVOS_RUNS, oldest first.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace host {

struct RunsCommand {
  CLI::App* app = nullptr;
  std::string database;

  // The exit status.
  int run();
};

void add_runs_command(CLI::App& tarvos, RunsCommand& command);

}  // namespace host
