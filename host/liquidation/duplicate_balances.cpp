#include "host/liquidation/duplicate_balances.h"

#include "host/store/field_checks.h"
#include "outside/engines/unfolded_balance_keys.h"

namespace host {

void DuplicateBalances::add(const DuplicateBalance& duplicate) {
  copies_[{duplicate.concept_key, duplicate.loan_key}] = duplicate.copies;
}

// The loan number is taken as stored, as the other checks take it, so that a
// loan whose number is refused (too long) is still matched with its balance.
void DuplicateBalances::check(LoanInput& loan) const {
  if (copies_.empty()) return;
  const Key key{outside::folded_balance_key(loan.cmp.Cpto_K.view()), outside::folded_balance_key(loan.loan)};
  const auto found = copies_.find(key);
  if (found == copies_.end()) return;
  loan.problems.push_back("BALANCES holds the balance of the concept " + quoted_text(key.first) + " and the loan " +
                          quoted_text(key.second) + " " + std::to_string(found->second) +
                          " times (the same concept and loan number once trailing blanks and letter case are "
                          "ignored), so the balance read would hang on the table's order");
}

}  // namespace host
