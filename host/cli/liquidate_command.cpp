/*
 * Turns the command line into a LiquidationRequest and passes it to liquidate(). add_to binds most
 * options straight to the request's fields; those that need interpreting land in the command's own
 * members, and run() translates them after the parse. The order is therefore add_to, parse, run:
 * run() asks `app` which options were given. The command object must outlive the parse, because
 * the options and the callback refer to its members.
 */
#include "host/cli/liquidate_command.h"

#include <stdexcept>

#include "host/cli/number_checks.h"
#include "host/process/terminal.h"
#include "host/process/usable_cpus.h"

namespace host {

void LiquidateCommand::add_to(CLI::App& tarvos) {
  LiquidationRequest& r = request;
  // Set before the options are bound, so this count stands when --threads is not given.
  r.threads = usable_cpus();
  app = add_database_subcommand(tarvos, "liquidate",
                                "liquidate the loan deductions of one payroll period and payroll type into TAB_N",
                                r.database, liquidation_access);
  app->add_option("--period", r.scope.period_id, "the payroll period: an ID of CPR")->required()->option_text("ID");
  app->add_option("--payroll-type", r.scope.payroll_type_id, "the payroll type: an ID of TNM")
      ->required()
      ->option_text("ID");
  // The default comes from the request itself; capture_default_str() reads it now, for the help.
  app->add_option("--trace", r.trace_path, "the trace file the loans' trace lines are appended to")
      ->capture_default_str()
      ->option_text("FILE");
  app->add_option("--csv", r.csv_path, "also write the rows as CSV to FILE, or - for standard output")
      ->option_text("FILE");
  // No default shown: it is this machine's count, and the manual page made
  // from this help must not carry the count of the machine that built it.
  app->add_option("--threads", r.threads,
                  "worker threads, 1 to 1024 (default: the cores this process may use, fewer under a CPU quota)")
      ->transform(whole_number())
      ->check(CLI::Range(1u, 1024u))
      ->option_text("N");
  // Bound to a member of the command rather than to the request, so that run() sets the filter
  // only when the option was given.
  app->add_option("--employee", employee,
                  "liquidate only this employee's loans; other employees' rows stay as they are")
      ->option_text("CODE");
  // The check parses the share only to refuse a malformed one during the parse, and drops the
  // result; run() parses the text again. Only std::invalid_argument becomes a refusal here.
  app->add_option("--shard", shard,
                  "liquidate only the loans of share K of N, the employees dealt into N shares by their code; "
                  "the other shares' rows stay as they are")
      ->option_text("K/N")
      ->check(refused_by<std::invalid_argument>([](const std::string& text) { parse_loan_shard(text); }));
  app->add_flag("--skip-invalid", r.skip_invalid, "liquidate the valid loans and list the ones skipped");
  app->add_flag("--dry-run", r.dry_run,
                "compute, check and report everything (rows, CSV, trace, summary) but write nothing to the database");
  // When the option is absent the string stays empty, which run() takes as the third case, the
  // default.
  app->add_option("--on-ledger-error", on_ledger_error,
                  "what to do when the database rejects a ledger query (default: ask the officer at a terminal, "
                  "stop elsewhere)")
      ->check(CLI::IsMember({"stop", "continue"}))
      ->option_text("stop|continue");
  app->add_flag("--no-progress", no_progress, "show no progress bar, even on a terminal");
  app->add_flag("-q,--quiet", quiet,
                "show neither the progress bar nor the summary; warnings and errors are still shown");
  app->add_flag("--verbose", verbose,
                "also say in the summary how the loans' ledger and balances were read from the database");
  app->add_flag("--json", r.json_summary,
                "write the summary as one JSON object on standard output instead, even with --quiet (tarvos(5)); "
                "refused with --csv -, which takes standard output");
  // Standard output carries one of them, so that a script can read it whole.
  app->parse_complete_callback([&r] {
    // This compares two options, so it waits until the whole line is parsed; their order on the
    // line does not matter. The ValidationError is a CLI::ParseError, which run_tarvos reports
    // like any other parse failure.
    if (r.json_summary && r.csv_path == "-")
      throw CLI::ValidationError("--json", "writes standard output, which --csv - takes: give --csv a file");
  });
}

int LiquidateCommand::run() {
  // The path alone cannot tell this: --trace may name the very file that is the default.
  request.trace_path_given = app->count("--trace") > 0;
  // True when the thread count is the one from usable_cpus(), not one the officer chose.
  request.threads_counted = app->count("--threads") == 0;
  // --quiet turns off both the bar and the summary, --no-progress only the bar.
  request.progress_bar = !no_progress && !quiet;
  request.summary = !quiet;
  request.verbose = verbose;
  if (app->count("--employee")) request.scope.filter.employee = employee;
  // The option's check has already accepted this text.
  if (app->count("--shard")) request.scope.filter.shard = parse_loan_shard(shard);
  // An explicit choice wins even at a terminal. Without one, asking needs somebody to answer, so a
  // run with no officer present stops at the error.
  if (on_ledger_error == "continue")
    request.ledger_errors = LedgerErrorChoice::go_on;
  else if (on_ledger_error == "stop")
    request.ledger_errors = LedgerErrorChoice::stop;
  else
    request.ledger_errors = officer_present() ? LedgerErrorChoice::ask : LedgerErrorChoice::stop;
  return liquidate(request);
}

}  // namespace host
