#include "host/cli/report_command.h"

namespace host {

void add_report_command(CLI::App& tarvos, ReportCommand& command) {
  ReportRequest& r = command.request;
  CLI::App* app = tarvos.add_subcommand(
      "report",
      "write one self-contained HTML page of a period: totals, loans, the spread of the deductions, "
      "the largest changes against the previous period, the latest runs");
  app->add_option("DB", r.database, "the payroll database: a SQLite file or a postgresql:// URI (only read)")
      ->required();
  app->add_option("--period", r.period_id, "the payroll period: an ID of CPR")->required();
  app->add_option("--payroll-type", r.payroll_type, "the payroll type: an ID of TNM")->required();
  app->add_option("-o,--output", r.output_path, "the page's file (replaced whole), or - for standard output")
      ->required();
  command.app = app;
}

int ReportCommand::run() {
  run_report(request);
  return 0;
}

}  // namespace host
