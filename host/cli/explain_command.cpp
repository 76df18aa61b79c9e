/*
 * Declares the options of explain and passes the request to run_explain, whose result is the exit
 * status. Most options write directly into the request, but the employee and loan land in members
 * of the command first, and run moves them over after parsing.
 */
#include "host/cli/explain_command.h"

namespace host {

void ExplainCommand::add_to(CLI::App& tarvos) {
  ExplainRequest& r = request;
  app = add_database_subcommand(tarvos, "explain",
                                "show why an employee's loans deduct what they do: rows and trace, nothing written",
                                r.database, explain_access);
  app->add_option("--period", r.scope.period_id, "the payroll period: an ID of CPR")->required()->option_text("ID");
  app->add_option("--payroll-type", r.scope.payroll_type_id, "the payroll type: an ID of TNM")
      ->required()
      ->option_text("ID");
  app->add_option("--employee", employee, "the employee code, exactly as MSP holds it")
      ->required()
      ->option_text("CODE");
  app->add_option("--loan", loan, "only this loan number, exactly as MSP holds it")->option_text("NUMBER");
  CLI::Option* raw =
      app->add_flag("--raw", r.raw, "show each trace line also as the trace file holds it, above its items");
  CLI::Option* as_case = app->add_flag("--case", r.as_case,
                                       "print each loan as a case file for `tarvos case` instead (one line each), its "
                                       "settings, switches, balances and ledger as the liquidation reads them");
  // CLI11 applies an exclusion to both options, so --json is refused with --raw or --case in
  // whichever order they come.
  app->add_flag("--json", r.json,
                "print each loan's explanation as one line of JSON instead: rows, exact amounts, each trace line as "
                "written and as its items (tarvos(5))")
      ->excludes(raw)
      ->excludes(as_case);
}

int ExplainCommand::run() {
  request.scope.filter.employee = employee;
  // Tests whether the option was given, not whether its text is empty: without --loan,
  // request.loan stays as it was.
  if (app->count("--loan")) request.loan = loan;
  return run_explain(request);
}

}  // namespace host
