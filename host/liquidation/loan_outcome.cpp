/*
 * Empties an outcome for its slot's next loan and looks for deductions that are not finite.
 */
#include "host/liquidation/loan_outcome.h"

#include "outside/runtime/value_checks.h"

namespace host {

// A field not reset here would carry its value into the next loan.
void LoanOutcome::clear() {
  rows.clear();
  trace.clear();
  csv.clear();
  messages.clear();
  statement.reset();
  clipboard.reset();
  stop_requested = false;
  fault.clear();
  lost_connection.clear();
  cancelled = false;
}

std::string LoanOutcome::unpayable_rows() const { return outside::non_finite_deductions(rows); }

}  // namespace host
