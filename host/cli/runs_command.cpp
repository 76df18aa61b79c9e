/*
 * Lists recorded liquidations in three steps: read them all from the store, narrow them by the
 * options given, and write them in one of three forms. The narrowing happens here in memory, not
 * in the database query.
 */
#include "host/cli/runs_command.h"

#include <cstdio>
#include <limits>

#include "host/cli/number_checks.h"
#include "host/output/standard_output.h"
#include "host/run_records/runs_json.h"
#include "host/run_records/runs_listing.h"
#include "host/run_records/runs_selection.h"
#include "host/store/database_uri.h"
#include "host/store/factory/engine_factory.h"

namespace host {

void RunsCommand::add_to(CLI::App& tarvos) {
  app = add_database_subcommand(tarvos, "runs", "list the liquidations that committed (the table TARVOS_RUNS)",
                                database, access);
  app->add_flag("--detail", detail,
                "show each run in full: its module's path, file, release and SHA-256, and every loan it skipped "
                "with the reason");
  app->add_option("--period", period, "list only the runs of this payroll period: an ID of CPR, exactly");
  app->add_option("--payroll-type", payroll_type, "list only the runs of this payroll type: an ID of TNM, exactly");
  // The range starts at 1, so `--last 0` is refused rather than giving an empty list.
  app->add_option("--last", last, "list only the N runs recorded last (of those --period and --payroll-type keep)")
      ->transform(whole_number())
      ->check(not_negative())
      ->check(within_64_bits())
      ->check(CLI::Range(std::size_t{1}, std::numeric_limits<std::size_t>::max()));
  app->add_flag("--json", json,
                "write the runs as one JSON object on standard output, every field and skipped loan (tarvos(5))")
      ->excludes("--detail");
}

int RunsCommand::run() {
  try {
    // The store is a temporary of this statement; what follows works on `runs` alone.
    const auto runs = open_payroll_store(database, access)->recorded_runs();
    // A database without the table is not an error: the note goes to standard error and the status
    // is 0. With --json an empty list is still written, so a script has JSON to read.
    if (!runs) {
      std::fprintf(stderr, "tarvos: %s records no liquidation yet (it has no table TARVOS_RUNS)\n",
                   masked_uri(database).c_str());
      if (json) write_standard_output(runs_json({}));
      return 0;
    }
    // A field left unset does not narrow the list, so each is set only when its option was given.
    RunsSelection selection;
    if (app->count("--period")) selection.period_id = period;
    if (app->count("--payroll-type")) selection.payroll_type_id = payroll_type;
    if (app->count("--last")) selection.last = last;
    const std::vector<RunRecord> listed = selected_runs(*runs, selection);
    // The parser refuses --json with --detail, so the order of these tests decides nothing.
    write_standard_output(json ? runs_json(listed) : detail ? runs_detail(listed) : runs_listing(listed));
    return 0;
  } catch (const StoreError& e) {
    // Only store errors are reported here; other exceptions travel on to run_tarvos.
    std::fprintf(stderr, "tarvos: %s\n", e.what());
    return 1;
  }
}

}  // namespace host
