/*
 * Gathers the rows that make loans bad, then matches them to each loan and words the refusals.
 * Each add files a row under the form of key its look-up compares, and check builds the same form
 * from the loan, appending to the problems it already has. The maps have no lock, so every add
 * must be over before the first check.
 */
#include "host/liquidation/loan_validation.h"

#include <cstdio>
#include <mutex>
#include <string_view>

#include "host/process/terminal.h"
#include "host/store/field_checks.h"
#include "outside/engines/unfolded_balance_keys.h"
#include "outside/runtime/text_ops.h"

namespace host {

namespace {

// Loans, balances and settings are looked up with trailing blanks and case
// ignored (ASCII letters only).
std::pair<std::string, std::string> lookup_key(std::string_view first, std::string_view second) {
  // Both sides of a match must pass through here: "ab1  " and "AB1" then give the same key.
  return {runtime::upper(runtime::clip(first)), runtime::upper(runtime::clip(second))};
}

}  // namespace

// Ledger keys stay untouched because letter case counts there: a ledger row of "ab1" does not
// refuse the loan "AB1", whereas a balance row would.
void RefusingRows::add(const UnreadableRow& row) {
  if (row.table == UnreadableRow::Table::ledger)
    ledger_.emplace(Key{row.first_key, row.second_key}, row.reason);
  else if (row.table == UnreadableRow::Table::balance)
    balances_.emplace(lookup_key(row.first_key, row.second_key), row.reason);
  else
    settings_.emplace(lookup_key(row.first_key, row.second_key), row.reason);
}

// The keys must come already clipped and upper-cased, since check looks them up in that form; a
// key added again replaces its count.
void RefusingRows::add(const DuplicateLoan& duplicate) {
  loan_copies_[{duplicate.employee_key, duplicate.loan_key}] = duplicate.copies;
}

// These keys must come folded as outside::folded_balance_key folds them, or check will not find
// them.
void RefusingRows::add(const DuplicateBalance& duplicate) {
  balance_copies_[{duplicate.concept_key, duplicate.loan_key}] = duplicate.copies;
}

// The keys are taken as stored, so that a loan whose code is refused (too
// long) is still matched with its own rows.
void RefusingRows::check(LoanInput& loan) const {
  // Several unreadable rows may share a key, and each adds its own reason; a key with no rows adds
  // nothing.
  const auto add_reasons = [&loan](const std::multimap<Key, std::string>& rows, const Key& key) {
    const auto [first, last] = rows.equal_range(key);
    for (auto it = first; it != last; ++it) loan.problems.push_back(it->second);
  };
  // Only a loan with a capital concept reads its ledger.
  if (!runtime::is_blank(loan.cmp.Cpto_K.view()))
    add_reasons(ledger_, {std::string(runtime::clip(loan.employee)), std::string(runtime::clip(loan.loan))});
  // Not subject to the test above: a blank capital concept still makes a key, which can match a
  // balance row.
  add_reasons(balances_, lookup_key(loan.cmp.Cpto_K.view(), loan.loan));
  // With nothing gathered, which is the usual case, the keys are not even built for each loan.
  if (!settings_.empty()) {
    for (const std::string_view name : traced_capital_settings)
      add_reasons(settings_, lookup_key(loan.cmp.Cpto_K.view(), name));
    add_reasons(settings_, lookup_key(loan.cmp.Cpto_I.view(), traced_interest_setting));
  }
  if (!loan_copies_.empty()) {
    // Each copy of the loan folds to this same key, so all of them are refused, not just the later
    // ones.
    const auto found = loan_copies_.find(lookup_key(loan.employee, loan.loan));
    if (found != loan_copies_.end())
      loan.problems.push_back("MSP holds this loan " + std::to_string(found->second) +
                              " times (the same employee code and loan number once trailing blanks and letter case "
                              "are ignored)");
  }
  if (!balance_copies_.empty()) {
    const Key key{outside::folded_balance_key(loan.cmp.Cpto_K.view()), outside::folded_balance_key(loan.loan)};
    const auto found = balance_copies_.find(key);
    if (found != balance_copies_.end())
      loan.problems.push_back("BALANCES holds the balance of the concept " + quoted_text(key.first) + " and the loan " +
                              quoted_text(key.second) + " " + std::to_string(found->second) +
                              " times (the same concept and loan number once trailing blanks and letter case are "
                              "ignored), so the balance read would hang on the table's order");
  }
}

std::string loan_name(const LoanInput& loan) {
  return "employee " + quoted_text(loan.employee) + " loan " + quoted_text(loan.loan);
}

// The lock is held for the whole list, so that other output taking it cannot fall between the
// lines. The heading is printed even for an empty list, so call this only with loans to report.
bool report_refused_loans(const std::vector<std::string>& refused, bool skip_invalid, const std::string& skipping,
                          const std::string& stopping) {
  std::lock_guard<std::mutex> hold(terminal_lock());
  std::fprintf(stderr, "tarvos: %s:\n", (skip_invalid ? skipping : stopping).c_str());
  for (const std::string& line : refused) std::fprintf(stderr, "  %s\n", line.c_str());
  return skip_invalid;
}

}  // namespace host
