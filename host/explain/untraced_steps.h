// What a loan's trace leaves out, for the officer: the ledger rows the
// statement read and their sum, the balance found and its key, each step
// from the last value the trace shows to the row (the capital limited by
// the balance and the payments, the interest lowered in mode "V"), the
// additional charge as its formula with the loan's values, and at the end
// each row with the line that gives its amount.  Every step is shown with
// the values the run read or traced, so that it can be done again by hand.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/explain/lookup_recorder.h"
#include "host/explain/trace_items.h"
#include "host/store/payroll_rows.h"
#include "host/store/payroll_store.h"

namespace host {

// Each trace line of the run as its items; nothing for a line explain
// cannot cut into its items.
using TracedLines = std::vector<std::optional<std::vector<TraceItem>>>;

// One loan's run as explain saw it.
struct SeenLoan {
  const LoanInput& loan;
  const CPRRecord& period;
  const TNMRecord& payroll_type;
  const LookupRecorder& read;
  // The ledger statement's rows with their dates, in the order the run read
  // them; nothing when it sent no statement or the statement was rejected.
  const std::optional<std::vector<LedgerRow>>& ledger;
  const TracedLines& trace;
  const std::vector<TAB_NEntry>& rows;
};

// The lines that follow the trace, each beginning with two blanks.
std::string untraced_steps(const SeenLoan& seen);

// An amount for the officer: to the cent with thousands commas, and the
// exact amount after it where the cents do not give it, "729.00 (exactly
// 729.0000000000001)".
std::string officer_amount(double amount);

}  // namespace host
