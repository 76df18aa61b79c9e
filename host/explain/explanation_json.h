// `tarvos explain --json`: what explain shows of a loan, as one line of JSON
// for scripts: its rows with their exact amounts, the messages of its
// rejected ledger query, each trace line as written and as its items, and
// the lines on what the trace leaves out.  The schema is in tarvos(5),
// "JSON OUTPUT".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/explain/untraced_steps.h"
#include "host/liquidation/loan_outcome.h"
#include "host/store/payroll_store.h"

namespace host {

struct ExplainedLoan {
  const RunScope& scope;
  const LoanInput& loan;
  const LoanOutcome& outcome;
  const std::vector<std::string_view>& trace_records;  // the trace lines, without their newlines
  const TracedLines& traced;                           // the items of each of them
  const std::string& untraced;                         // untraced_steps()
};

std::string explanation_json(const ExplainedLoan& explained);

}  // namespace host
