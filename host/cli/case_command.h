// `tarvos case FILE` and `tarvos case --jsonl FILE`.
#pragma once

#include <string>

#include "host/cli/subcommand.h"

namespace host {

// Runs the case (or, with jsonl, every line of FILE as a case) and prints
// the results on standard output.  FILE "-" is standard input.  The exit
// status: 0 when every case ran, 2 when a case was malformed, 1 when the
// file could not be read or a run failed.
struct CaseCommand final : Subcommand {
  std::string file;
  bool jsonl = false;

  void add_to(CLI::App& tarvos) override;
  int run() override;
};

}  // namespace host
