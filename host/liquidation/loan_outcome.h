// What one loan's run left for the host: the deduction queue's entries
// tagged with the loan, the trace lines it wrote, the messages it showed,
// and whether the payroll must stop at this loan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/store/payroll_store.h"
#include "outside/records/records.h"

namespace host {

struct LoanOutcome {
  std::vector<TAB_NEntry> rows;          // in the order the run appended them
  std::string trace;                     // lines ending in "\n"
  std::string csv;                       // the rows' CSV lines, when the run writes a CSV
  std::vector<std::string> messages;     // texts of the message box
  std::optional<std::string> statement;  // the rejected ledger statement
  std::optional<std::string> clipboard;
  bool stop_requested = false;  // the officer (or the policy) stopped the liquidation here
  std::string fault;            // what the payroll database could not answer
  std::string lost_connection;  // why the worker's connection is gone, when the fault came of that
  bool cancelled = false;       // not computed: the liquidation stopped at an earlier loan

  // Empties the outcome for the next loan, keeping the buffers' memory.
  void clear();

  // Why the rows cannot be paid: the deductions that are not finite amounts
  // (an infinite interest, say), each named by its concept; empty when every
  // amount is finite.
  std::string unpayable_rows() const;
};

// One loan in flight: its place in the run, its input and its outcome.
struct LoanSlot {
  std::int64_t index = 0;
  LoanInput input;
  LoanOutcome outcome;
  bool finished = false;
};

}  // namespace host
