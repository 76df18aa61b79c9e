/*
 * Declares the options of diff and hands the filled request to run_diff. The command has two
 * forms: two recorded periods (--from and --to), or one period against a dry run of another module
 * (--period and --against). The parser's exclusions, needs and final callback let exactly one
 * complete form through, so run only has to tell them apart by whether against is set.
 */
#include "host/cli/diff_command.h"

#include <iostream>

#include "host/cli/number_checks.h"
#include "host/diff/dry_run_rows.h"

namespace host {

void DiffCommand::add_to(CLI::App& tarvos) {
  // The options write straight into this object's request, so the command has to outlive the
  // parsing.
  DiffRequest& r = request;
  app = add_database_subcommand(
      tarvos, "diff",
      "list the deductions that appear, disappear or change in TAB_N from one period to another, or that "
      "another release of the deduction module would change in a period",
      r.database, StoreAccess::read_only);
  CLI::Option* from =
      app->add_option("--from", r.from_period, "the earlier payroll period: an ID of CPR")->option_text("ID");
  CLI::Option* to = app->add_option("--to", r.to_period, "the later payroll period: an ID of CPR")->option_text("ID");
  // Fills the same field as --to; excluding --from and --to keeps two options from competing for
  // it.
  CLI::Option* period =
      app->add_option("--period", r.to_period, "the payroll period whose TAB_N rows are compared to a dry run of it")
          ->option_text("ID")
          ->excludes(from)
          ->excludes(to);
  app->add_option("--payroll-type", r.payroll_type, "the payroll type: an ID of TNM")->required()->option_text("ID");
  CLI::Option* against =
      app->add_option("--against", r.against,
                      "compare the period's TAB_N rows to what this deduction module (another release) would "
                      "write there; a dry run, nothing is written")
          ->option_text("FILE")
          ->check(CLI::Validator(
              [](const std::string& path) { return path.empty() ? std::string("the module file is not named") : ""; },
              "FILE"))
          ->needs(period);
  // In CLI11 needs works one way only, unlike excludes, so it is declared on both options: either
  // one given alone is refused.
  period->needs(against);
  // diff runs no module of its own: --module after it is refused as soon as
  // it is read, before any other fault of the command line, with the line
  // naming the option that takes the other release.  Not in the help.
  app->add_option_function<std::string>("--module",
                                        [](const std::string&) {
                                          throw CLI::ExtrasError(
                                              "diff takes no --module (it runs no deduction module of its own); to "
                                              "compare a period with a dry run of another release of the module, "
                                              "use --period ID --against FILE",
                                              CLI::ExitCodes::ExtrasError);
                                        })
      ->expected(0, 1)
      ->trigger_on_parse()
      ->group("");
  app->add_option("--threshold", r.threshold,
                  "list only the changes of at least this amount, up or down (the totals count every change)")
      ->check(real_number())
      ->check(not_negative())
      ->capture_default_str()
      ->option_text("AMOUNT");
  app->add_flag("--allow-empty", r.allow_empty,
                "compare a period with no recorded liquidation (no run record, no TAB_N row) as one without "
                "deductions, rather than refuse it");
  CLI::Option* csv =
      app->add_option("--csv", r.csv_path, "write the changes and totals as CSV to FILE, or - for standard output")
          ->option_text("FILE");
  // Excluded because --csv - would write to standard output as well, mixing the two formats.
  app->add_flag("--json", r.json, "write the changes and totals as one JSON object on standard output (tarvos(5))")
      ->excludes(csv);
  // Two periods unless one period and another release of the module.
  app->parse_complete_callback([from, to, period] {
    // Neither --from nor --to can be marked required, since --period stands in for both; the check
    // therefore waits until the options are parsed. With only --from given, the error names --to;
    // with none of the three, it names --from.
    if (period->count() > 0) return;
    if (from->count() == 0) throw CLI::RequiredError("--from");
    if (to->count() == 0) throw CLI::RequiredError("--to");
  });
}

int DiffCommand::run() {
  // --period has filled only to_period, so it is copied: --period 7 compares period 7 with itself,
  // once as recorded and once as the dry run gives it.
  if (request.against) request.from_period = request.to_period;
  try {
    run_diff(request);
  } catch (const DryRunFailed& e) {
    // The dry run's own report: the module check's refusal or its error.
    std::cerr << e.report;
    // The status carried by the exception becomes the exit status; other exceptions pass on to the
    // caller.
    return e.status;
  }
  return 0;
}

}  // namespace host
