// `tarvos explain DB --period ID --payroll-type ID --employee CODE [--loan N]
// [--case]`: the command line of the explanation of one employee's loans.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "host/explain/explain_run.h"

namespace host {

struct ExplainCommand {
  CLI::App* app = nullptr;
  ExplainRequest request;
  std::string employee;
  std::string loan;

  // The exit status.
  int run();
};

void add_explain_command(CLI::App& tarvos, ExplainCommand& command);

}  // namespace host
