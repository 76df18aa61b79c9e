// `tarvos runs DB [--detail]`: the liquidations recorded in TARVOS_RUNS,
// oldest first: a table, or each run in full with the loans it skipped.
#pragma once

#include <string>

#include "host/cli/subcommand.h"

namespace host {

struct RunsCommand final : Subcommand {
  std::string database;
  bool detail = false;  // each run's every field and skipped loan, not the table
  // Its help says so; run() opens the database so.
  static constexpr StoreAccess access = StoreAccess::read_only;

  void add_to(CLI::App& tarvos) override;
  int run() override;
};

}  // namespace host
