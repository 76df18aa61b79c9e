// `tarvos report DB --period P --payroll-type T -o report.html`.
#pragma once

#include "host/cli/subcommand.h"
#include "host/report/report_run.h"

namespace host {

struct ReportCommand final : Subcommand {
  ReportRequest request;

  void add_to(CLI::App& tarvos) override;
  int run() override;
};

}  // namespace host
