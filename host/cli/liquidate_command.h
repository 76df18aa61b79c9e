// `tarvos liquidate DB --period ID --payroll-type ID ...`: the command line of
// the payroll liquidation.
#pragma once

#include <string>

#include "host/cli/subcommand.h"
#include "host/liquidation/liquidate.h"

namespace host {

struct LiquidateCommand final : Subcommand {
  LiquidationRequest request;
  std::string employee;
  std::string shard;
  std::string on_ledger_error;
  bool no_progress = false;
  bool quiet = false;
  bool verbose = false;

  void add_to(CLI::App& tarvos) override;
  int run() override;
};

}  // namespace host
