// `tarvos explain`: one employee's loans (or one of them) computed as the
// liquidation computes them — the same reading, the same checks, the same
// worker — with tracing switched on for their concepts, and nothing written.
// The rows and the trace are shown for the officer, each trace line as its
// labels, values and what each label means; asked for a case, each
// loan is printed instead as a case file that `tarvos case` turns into the
// rows the liquidation writes for it.
#pragma once

#include <optional>
#include <string>

#include "host/store/payroll_store.h"
#include "host/store/store_access.h"

namespace host {

struct ExplainRequest {
  std::string database;
  RunScope scope;                   // the filter names the employee
  std::optional<std::string> loan;  // only this loan number, exactly as MSP holds it
  bool raw = false;                 // each trace line also as written, above its items
  bool as_case = false;
  bool json = false;  // each loan as a line of JSON (explanation_json.h)
};

// How the explanation uses the database: it only reads it.
inline constexpr StoreAccess explain_access = StoreAccess::read_only;

// Reports on standard output (errors on standard error); the exit status.
int run_explain(const ExplainRequest& request);

}  // namespace host
