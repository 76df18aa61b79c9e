// `tarvos explain DB --period ID --payroll-type ID --employee CODE [--loan N]
// [--case]`: the command line of the explanation of one employee's loans.
#pragma once

#include <string>

#include "host/cli/subcommand.h"
#include "host/explain/explain_run.h"

namespace host {

struct ExplainCommand final : Subcommand {
  ExplainRequest request;
  std::string employee;
  std::string loan;

  void add_to(CLI::App& tarvos) override;
  int run() override;
};

}  // namespace host
