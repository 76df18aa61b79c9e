// `tarvos runs DB [--detail | --json] [--period P] [--payroll-type T]
// [--last N]`: the liquidations recorded in TARVOS_RUNS, oldest first: a
// table, each run in full with the loans it skipped, or JSON for scripts;
// all of them, or those of a period, a payroll type, the latest N.
#pragma once

#include <cstddef>
#include <string>

#include "host/cli/subcommand.h"

namespace host {

struct RunsCommand final : Subcommand {
  std::string database;
  bool detail = false;  // each run's every field and skipped loan, not the table
  bool json = false;    // the runs as JSON, not the table
  std::string period;
  std::string payroll_type;
  std::size_t last = 0;
  // Its help says so; run() opens the database so.
  static constexpr StoreAccess access = StoreAccess::read_only;

  void add_to(CLI::App& tarvos) override;
  int run() override;
};

}  // namespace host
