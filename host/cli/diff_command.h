// `tarvos diff DB --from A --to B --payroll-type T [--threshold AMOUNT] [--csv FILE]`,
// `tarvos diff DB --period P --payroll-type T --against FILE [--threshold AMOUNT] [--csv FILE]`.
#pragma once

#include "host/cli/subcommand.h"
#include "host/diff/diff_run.h"

namespace host {

struct DiffCommand final : Subcommand {
  DiffRequest request;

  void add_to(CLI::App& tarvos) override;
  int run() override;
};

}  // namespace host
