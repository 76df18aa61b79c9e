/*
 * Binds the options of `report` directly to a ReportRequest and hands it to run_report. Nothing is
 * translated between the parse and the run.
 */
#include "host/cli/report_command.h"

namespace host {

void ReportCommand::add_to(CLI::App& tarvos) {
  ReportRequest& r = request;
  // The access given here only chooses the wording of the DB argument's help.
  app = add_database_subcommand(
      tarvos, "report",
      "write one self-contained HTML page of a period: totals, loans, the spread of the deductions, "
      "the largest changes against the previous period, the latest runs",
      r.database, StoreAccess::read_only);
  app->add_option("--period", r.period_id, "the payroll period: an ID of CPR")->required()->option_text("ID");
  app->add_option("--payroll-type", r.payroll_type, "the payroll type: an ID of TNM")->required()->option_text("ID");
  app->add_option("-o,--output", r.output_path, "the page's file (replaced whole), or - for standard output")
      ->required()
      ->option_text("FILE");
  app->add_flag("--allow-empty", r.allow_empty,
                "write the page of a period with no recorded liquidation (no run record, no TAB_N row) rather "
                "than refuse it");
}

// Reaching the return means success: a failure leaves as an exception, which run_tarvos turns into
// a message and a nonzero status.
int ReportCommand::run() {
  run_report(request);
  return 0;
}

}  // namespace host
