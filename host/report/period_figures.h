// What the page of a period shows, gathered from the results in two passes
// over the period's TAB_N rows (and one over the previous period's): totals
// per concept, the loans with and without rows, the spread of the loans'
// deductions, the largest changes against the previous period, the latest
// recorded runs, and the concept sets of CMP that name the period's
// concepts.  Only aggregates and short lists are kept.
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
inline constexpr std::size_t concept_roles_kept = 6;

struct ConceptTotal {
  std::int64_t rows = 0;
  double total = 0;
};

// A concept set of CMP that names a concept, and as what: "capital",
// "interest" or "additional charge".
struct ConceptRole {
  std::string concept_set;
  const char* role = "";
};

// The first concept_roles_kept of a concept's roles, in the order of the
// concept sets' IDs, and how many more there are.
struct ConceptRoles {
  std::vector<ConceptRole> kept;
  std::int64_t more = 0;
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
  // By the code of `concepts` and of `changes`: a code matches CMP's with
  // trailing blanks insignificant and ASCII case ignored, as the module's
  // look-ups match codes.
  std::map<std::string, ConceptRoles> roles;
  std::string roles_unread;  // why CMP could not be read; empty when it was
};

// StoreError when the period or payroll type is unknown or a row cannot be read.
PeriodFigures gather_period_figures(ResultReader& reader, const std::string& period_id,
                                    const std::string& payroll_type);

}  // namespace host
