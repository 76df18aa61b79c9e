/*
 * Holds the duplicated loans' copy counts by key and turns a match into a problem on the loan; add
 * stores keys as given, so they match only if already in the form duplicate_key builds.
 */
#include "host/liquidation/duplicate_loans.h"

#include "outside/runtime/text_ops.h"

namespace host {

std::pair<std::string, std::string> duplicate_key(std::string_view employee, std::string_view loan) {
  return {runtime::upper(runtime::clip(employee)), runtime::upper(runtime::clip(loan))};
}

void DuplicateLoans::add(const DuplicateLoan& duplicate) {
  // A key added again replaces its count.
  copies_[{duplicate.employee_key, duplicate.loan_key}] = duplicate.copies;
}

void DuplicateLoans::check(LoanInput& loan) const {
  // Spares building two strings per loan when there are no duplicates.
  if (copies_.empty()) return;
  const auto found = copies_.find(duplicate_key(loan.employee, loan.loan));
  if (found == copies_.end()) return;
  loan.problems.push_back("MSP holds this loan " + std::to_string(found->second) +
                          " times (the same employee code and loan number once trailing blanks and letter case "
                          "are ignored)");
}

}  // namespace host
