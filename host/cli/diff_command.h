// `tarvos diff DB --from A --to B --payroll-type T [--threshold AMOUNT] [--csv FILE]`,
// `tarvos diff DB --period P --payroll-type T --module FILE [--threshold AMOUNT] [--csv FILE]`.
#pragma once

#include <CLI/CLI.hpp>

#include "host/diff/diff_run.h"

namespace host {

struct DiffCommand {
  CLI::App* app = nullptr;
  DiffRequest request;

  // The exit status.
  int run();
};

void add_diff_command(CLI::App& tarvos, DiffCommand& command);

}  // namespace host
