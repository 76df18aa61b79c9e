#include "host/liquidation/loan_validation.h"

#include "host/store/field_checks.h"
#include "outside/runtime/text_ops.h"

namespace host {

namespace {

// Balances and settings are looked up with trailing blanks and case ignored.
std::pair<std::string, std::string> lookup_key(std::string_view first, std::string_view second) {
  return {runtime::upper(runtime::clip(first)), runtime::upper(runtime::clip(second))};
}

}  // namespace

void UnreadableRows::add(const UnreadableRow& row) {
  if (row.table == UnreadableRow::Table::ledger)
    ledger_.emplace(Key{row.first_key, row.second_key}, row.reason);
  else if (row.table == UnreadableRow::Table::balance)
    balances_.emplace(lookup_key(row.first_key, row.second_key), row.reason);
  else
    settings_.emplace(lookup_key(row.first_key, row.second_key), row.reason);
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
  add_reasons(balances_, lookup_key(loan.cmp.Cpto_K.view(), loan.loan));
  if (settings_.empty()) return;
  for (const char* name : traced_capital_settings) add_reasons(settings_, lookup_key(loan.cmp.Cpto_K.view(), name));
  add_reasons(settings_, lookup_key(loan.cmp.Cpto_I.view(), traced_interest_setting));
}

std::string loan_name(const LoanInput& loan) {
  return "employee " + quoted_text(loan.employee) + " loan " + quoted_text(loan.loan);
}

}  // namespace host
