// `tarvos liquidate DB --period ID --payroll-type ID ...`: the command line of
// the payroll liquidation.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "host/liquidation/liquidation_run.h"

namespace host {

struct LiquidateCommand {
  CLI::App* app = nullptr;
  LiquidationRequest request;
  std::string employee;
  std::string shard;
  std::string on_ledger_error;
  bool no_progress = false;
  bool quiet = false;

  // The exit status.
  int run();
};

// Adds the subcommand and its options to the tarvos command line.
void add_liquidate_command(CLI::App& tarvos, LiquidateCommand& command);

}  // namespace host
