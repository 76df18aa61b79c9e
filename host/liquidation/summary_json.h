// `tarvos liquidate --json`: the liquidation's summary as one JSON object
// for scripts, on standard output in place of the summary on standard
// error; the same for a dry run.  The schema is in tarvos(5), "JSON OUTPUT".
#pragma once

#include <optional>
#include <string>

#include "host/liquidation/liquidation_summary.h"
#include "host/store/payroll_store.h"

namespace host {

struct SummaryOfRun {
  const RunScope& scope;
  const LiquidationSummary& summary;
  double seconds = 0;
  unsigned threads = 1;
  bool dry_run = false;
  std::optional<std::string> run_id;      // the run record's, when one was recorded
  std::optional<std::string> trace_file;  // when trace lines were appended to it
};

std::string summary_json(const SummaryOfRun& run);

}  // namespace host
