/*
 * Compares two sets of deductions and writes the result. The checks on the request come first;
 * then both sides are opened as cursors and walked together, and each difference goes into the
 * totals and, when large enough, to the listing. The output is published last, so an exception on
 * the way skips that step.
 */
#include "host/diff/diff_run.h"

#include <cmath>
#include <vector>

#include "host/diff/diff_listing.h"
#include "host/diff/dry_run_rows.h"
#include "host/diff/recorded_liquidation.h"
#include "host/output/output_file.h"
#include "host/output/output_paths.h"
#include "host/store/factory/engine_factory.h"

namespace host {

namespace {

void compare(const DiffRequest& request, ResultReader& reader, DiffListing& listing) {
  reader.period(request.from_period);
  reader.period(request.to_period);
  reader.require_payroll_type(request.payroll_type);
  // A dry run with another module is never empty for want of a liquidation.
  if (!request.allow_empty)
    for (const std::string& period :
         request.against ? std::vector{request.from_period} : std::vector{request.from_period, request.to_period})
      require_recorded_liquidation(reader, period, request.payroll_type,
                                   "--allow-empty compares it as a period without deductions");
  const auto from = reader.results(request.from_period, request.payroll_type);
  const auto to = request.against
                      ? dry_run_rows(request.database, request.to_period, request.payroll_type, *request.against)
                      : reader.results(request.to_period, request.payroll_type);
  ConceptChanges totals;
  std::int64_t listed = 0;
  compare_periods(*from, *to, [&](const DeductionChange& change) {
    // Added before the threshold is looked at, so the totals stay complete. With a threshold of
    // 10, a change from 100 to 96 counts here but is not listed, while one from 100 to 90 is
    // listed.
    totals.add(change);
    if (!change.changed() || std::fabs(change.difference()) < request.threshold) return;
    listing.change(change);
    ++listed;
  });
  listing.totals(totals, listed);
}

}  // namespace

void run_diff(const DiffRequest& request) {
  if (request.csv_path) check_output_path(request.database, "--csv", "the CSV file", *request.csv_path);
  const auto reader = open_result_reader(request.database);
  OutputFile out(request.csv_path.value_or("-"));
  const ComparedPeriods periods{request.from_period, request.to_period, request.payroll_type, request.threshold,
                                request.against};
  // A CSV path wins over json; without one, the output goes to "-", standard output.
  const auto listing = request.csv_path ? csv_listing(out.staged())
                       : request.json   ? json_listing(out.staged(), periods)
                                        : text_listing(out.staged(), periods);
  compare(request, *reader, *listing);
  out.publish();
}

}  // namespace host
