#include "host/liquidation/loan_outcome.h"

namespace host {

void LoanOutcome::clear() {
  rows.clear();
  trace.clear();
  messages.clear();
  statement.reset();
  clipboard.reset();
  stop_requested = false;
  fault.clear();
  cancelled = false;
}

}  // namespace host
