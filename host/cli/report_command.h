// `tarvos report DB --period P --payroll-type T -o report.html`.
#pragma once

#include <CLI/CLI.hpp>

#include "host/report/report_run.h"

namespace host {

struct ReportCommand {
  CLI::App* app = nullptr;
  ReportRequest request;

  // The exit status.
  int run();
};

void add_report_command(CLI::App& tarvos, ReportCommand& command);

}  // namespace host
