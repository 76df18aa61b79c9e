#include "host/cli/diff_command.h"

#include "host/cli/number_checks.h"

namespace host {

void add_diff_command(CLI::App& tarvos, DiffCommand& command) {
  DiffRequest& r = command.request;
  CLI::App* app = tarvos.add_subcommand(
      "diff", "list the deductions that appear, disappear or change in TAB_N from one period to another");
  app->add_option("DB", r.database, "the payroll database: a SQLite file or a postgresql:// URI (only read)")
      ->required();
  app->add_option("--from", r.from_period, "the earlier payroll period: an ID of CPR")->required();
  app->add_option("--to", r.to_period, "the later payroll period: an ID of CPR")->required();
  app->add_option("--payroll-type", r.payroll_type, "the payroll type: an ID of TNM")->required();
  app->add_option("--threshold", r.threshold,
                  "list only the changes of at least this amount, up or down (the totals count every change)")
      ->check(real_number())
      ->check(not_negative())
      ->capture_default_str();
  app->add_option("--csv", r.csv_path, "write the changes and totals as CSV to FILE, or - for standard output");
  command.app = app;
}

int DiffCommand::run() {
  run_diff(request);
  return 0;
}

}  // namespace host
