// A case: one loan with everything its deduction run reads, self-contained
// in one JSON object (the loan, concept set, period and payroll type
// records, and the settings, switches, balances and ledger rows around it).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/store/payroll_rows.h"
#include "outside/records/records.h"

namespace host {

struct LoanCase {
  MSPRecord msp;
  CMPRecord cmp;
  CPRRecord cpr;
  TNMRecord tnm;
  std::vector<SettingRow> settings;
  std::vector<SwitchRow> switches;
  std::vector<BalanceRow> balances;
  // Nothing: the ledger table does not exist, so the ledger query fails.
  std::optional<std::vector<LedgerRow>> ledger;
};

// A malformed case; the message names the member that is wrong.
struct CaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads one case from its JSON text; throws CaseError.  A well-formed case is
// read straight from the parser's events; any other goes through the document
// reader below, so that every refusal keeps its message.
LoanCase parse_case(std::string_view json_text);

// Reads one case through a JSON document, following the parser member by
// member so that a refusal names the member at fault; throws CaseError.
LoanCase parse_case_document(std::string_view json_text);

}  // namespace host
