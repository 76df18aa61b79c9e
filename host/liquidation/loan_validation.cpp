#include "host/liquidation/loan_validation.h"

#include "host/store/field_checks.h"
#include "outside/runtime/text_ops.h"

namespace host {

namespace {

std::pair<std::string, std::string> balance_key(std::string_view concept_code, std::string_view loan) {
  return {runtime::upper(runtime::clip(concept_code)), runtime::upper(runtime::clip(loan))};
}

}  // namespace

void UnreadableRows::add(const UnreadableRow& row) {
  if (row.table == UnreadableRow::Table::ledger)
    ledger_.emplace(Key{row.first_key, row.second_key}, row.reason);
  else
    balances_.emplace(balance_key(row.first_key, row.second_key), row.reason);
}

// The keys are taken as stored, so that a loan whose code is refused (too
// long) is still matched with its own rows.
void UnreadableRows::check(LoanInput& loan) const {
  const auto add_reasons = [&loan](const std::multimap<Key, std::string>& rows, const Key& key) {
    const auto [first, last] = rows.equal_range(key);
    for (auto it = first; it != last; ++it) loan.problems.push_back(it->second);
  };
  // Only a loan with a capital concept reads its ledger.
  if (!runtime::is_blank(loan.cmp.Cpto_K.view()))
    add_reasons(ledger_, {std::string(runtime::clip(loan.employee)), std::string(runtime::clip(loan.loan))});
  add_reasons(balances_, balance_key(loan.cmp.Cpto_K.view(), loan.loan));
}

std::string loan_name(const LoanInput& loan) {
  return "employee " + quoted_text(loan.employee) + " loan " + quoted_text(loan.loan);
}

}  // namespace host
