/*
 * Passes each question to the payroll behind it and copies the answers on their way back to the
 * run. The recorder holds one loan at a time: it is cleared before a loan is handed to the worker,
 * and its lists are read once that loan has finished.
 */
#include "host/explain/lookup_recorder.h"

#include <algorithm>

namespace host {

void LookupRecorder::clear() {
  settings_.clear();
  switches_.clear();
  balances_.clear();
  balance_lookups_.clear();
  ledger_sql_.reset();
  ledger_rejected_ = false;
  ledger_read_.clear();
}

std::optional<std::string> LookupRecorder::setting(std::string_view concept_code, std::string_view name) {
  std::optional<std::string> value = ForwardingDatabase::setting(concept_code, name);
  const bool known = std::any_of(settings_.begin(), settings_.end(),
                                 [&](const SettingRow& r) { return r.concept_code == concept_code && r.name == name; });
  // Only the first answer for a key is kept, so a repeated look-up adds no second row.
  if (value && !known) settings_.push_back({std::string(concept_code), std::string(name), *value});
  return value;
}

std::optional<std::string> LookupRecorder::switch_value(std::string_view name) {
  std::optional<std::string> value = ForwardingDatabase::switch_value(name);
  const bool known =
      std::any_of(switches_.begin(), switches_.end(), [&](const SwitchRow& r) { return r.name == name; });
  if (value && !known) switches_.push_back({std::string(name), *value});
  return value;
}

std::optional<double> LookupRecorder::balance(std::string_view concept_code, std::string_view loan) {
  const std::optional<double> value = ForwardingDatabase::balance(concept_code, loan);
  // Recorded before the duplicate test: a balance found twice gives two entries here and one in
  // `balances_`.
  balance_lookups_.push_back({std::string(concept_code), std::string(loan), value});
  const bool known = std::any_of(balances_.begin(), balances_.end(),
                                 [&](const BalanceRow& r) { return r.concept_code == concept_code && r.loan == loan; });
  if (value && !known) balances_.push_back({std::string(concept_code), std::string(loan), *value});
  return value;
}

std::string LookupRecorder::ledger_statement(std::string_view sql) {
  ledger_sql_ = std::string(sql);
  // Rows of an earlier statement must go, or they would mix with those of the new one.
  ledger_read_.clear();
  std::string refusal = ForwardingDatabase::ledger_statement(sql);
  // An empty text from the inner database means that the statement was accepted.
  ledger_rejected_ = !refusal.empty();
  return refusal;
}

bool LookupRecorder::ledger_next(LIBRecord& row) {
  if (!ForwardingDatabase::ledger_next(row)) return false;
  // Added only after a row has arrived, so the end of the rows leaves no blank entry.
  LedgerRow& read = ledger_read_.emplace_back();
  read.Valor = row.Valor;
  read.Vlr_Desc = row.Vlr_Desc;
  read.Ref = std::string(row.Ref.view());
  return true;
}

}  // namespace host
