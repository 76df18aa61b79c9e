// `tarvos init DB` creates the payroll's tables; `tarvos init --demo DB` also
// fills the sample payroll, and `tarvos init --synthetic N DB` a synthetic
// payroll of N loans, into an empty database only.
#pragma once

#include <cstdint>
#include <string>

#include "host/cli/subcommand.h"

namespace host {

struct InitCommand final : Subcommand {
  std::string database;
  bool demo = false;
  std::int64_t synthetic_loans = 0;  // --synthetic N: a payroll of N loans for benchmarks
  std::uint64_t seed = 1;
  // Its help says so; run() opens the database so.
  static constexpr StoreAccess access = StoreAccess::create_if_missing;

  void add_to(CLI::App& tarvos) override;
  int run() override;
};

}  // namespace host
