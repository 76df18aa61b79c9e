#include "host/liquidation/loan_outcome.h"

#include <cmath>

#include "host/store/field_checks.h"

namespace host {

void LoanOutcome::clear() {
  rows.clear();
  trace.clear();
  csv.clear();
  messages.clear();
  statement.reset();
  clipboard.reset();
  stop_requested = false;
  fault.clear();
  cancelled = false;
}

std::string LoanOutcome::unpayable_rows() const {
  std::string reasons;
  for (const TAB_NEntry& row : rows) {
    if (std::isfinite(row.Valor)) continue;
    const char* shown = std::isnan(row.Valor) ? "NaN" : row.Valor > 0 ? "infinite" : "minus infinite";
    if (!reasons.empty()) reasons += "; ";
    reasons +=
        "the deduction of the concept " + quoted_text(row.Cpto.view()) + " is " + shown + ", not a finite amount";
  }
  return reasons;
}

}  // namespace host
