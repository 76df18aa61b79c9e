// `tarvos explain`: one employee's loans (or one of them) computed as the
// liquidation computes them — the same reading, the same checks, the same
// worker — with tracing switched on for their concepts, and nothing written.
// The rows and the trace are shown for the officer; asked for a case, each
// loan is printed instead as a case file that `tarvos case` turns into the
// rows the liquidation writes for it.
#pragma once

#include <optional>
#include <string>

#include "host/store/payroll_store.h"

namespace host {

struct ExplainRequest {
  std::string database;
  RunScope scope;                   // the filter names the employee
  std::optional<std::string> loan;  // only this loan number, exactly as MSP holds it
  bool as_case = false;
};

// Reports on standard output (errors on standard error); the exit status.
int run_explain(const ExplainRequest& request);

}  // namespace host
