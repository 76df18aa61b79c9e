// `tarvos init DB` creates the payroll's tables; `tarvos init --demo DB` also
// fills the sample payroll, and `tarvos init --synthetic N DB` a synthetic
// payroll of N loans, into an empty database only.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

namespace host {

struct InitCommand {
  CLI::App* app = nullptr;
  std::string database;
  bool demo = false;
  std::int64_t synthetic_loans = 0;  // --synthetic N: a payroll of N loans for benchmarks
  std::uint64_t seed = 1;

  // The exit status.
  int run();
};

void add_init_command(CLI::App& tarvos, InitCommand& command);

}  // namespace host
