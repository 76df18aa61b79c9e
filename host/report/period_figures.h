// What the page of a period shows, gathered from the results in two passes
// over the period's TAB_N rows (and one over the previous period's): totals
// per concept, the loans with and without rows, the spread of the loans'
// deductions, the largest changes against the previous period, and the
// latest recorded runs.  Only aggregates and short lists are kept.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/diff/concept_changes.h"
#include "host/report/deduction_spread.h"
#include "host/store/result_reader.h"

namespace host {

inline constexpr int spread_buckets = 10;
inline constexpr std::size_t largest_changes_kept = 20;
inline constexpr int latest_runs_kept = 10;

struct ConceptTotal {
  std::int64_t rows = 0;
  double total = 0;
};

struct PeriodFigures {
  std::string period_id;
  std::string payroll_type;
  PeriodDays days;
  std::map<std::string, ConceptTotal> concepts;  // by concept code ("" for rows without one)
  ConceptTotal all;
  LoanCounts loans;                   // of MSP
  std::int64_t loans_in_results = 0;  // loans with TAB_N rows, in MSP or not
  DeductionSpread spread;
  std::optional<std::string> previous_period;
  ConceptChanges changes;  // against the previous period
  std::vector<DeductionChange> largest_changes;
  std::optional<std::vector<RunRecord>> runs;  // nothing: no run record table
};

// StoreError when the period or payroll type is unknown or a row cannot be read.
PeriodFigures gather_period_figures(ResultReader& reader, const std::string& period_id,
                                    const std::string& payroll_type);

}  // namespace host
