// `tarvos runs DB`: the liquidations recorded in TARVOS_RUNS, oldest first.
#pragma once

#include <string>

#include "host/cli/subcommand.h"

namespace host {

struct RunsCommand final : Subcommand {
  std::string database;
  // Its help says so; run() opens the database so.
  static constexpr StoreAccess access = StoreAccess::read_only;

  void add_to(CLI::App& tarvos) override;
  int run() override;
};

}  // namespace host
