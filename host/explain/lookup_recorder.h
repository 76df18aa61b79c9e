// The payroll as one loan's run read it: every setting, switch and balance
// the run looked up and found, in the order first asked, the ledger
// statement it sent and the ledger rows it read.  What was not found is not
// among them: a case without it answers the same (unset).  Every balance
// look-up is also kept as asked, found or not, for the officer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/explain/forwarding_database.h"
#include "host/store/payroll_rows.h"

namespace host {

// One balance look-up: the key as the run asked for it and the answer.
struct BalanceLookup {
  std::string concept_code, loan;
  std::optional<double> balance;  // nothing when BALANCES holds no row of the key
};

class LookupRecorder final : public ForwardingDatabase {
 public:
  using ForwardingDatabase::ForwardingDatabase;

  // Forgets what the last loan read.
  void clear();

  std::optional<std::string> setting(std::string_view concept_code, std::string_view name) override;
  std::optional<std::string> switch_value(std::string_view name) override;
  std::optional<double> balance(std::string_view concept_code, std::string_view loan) override;
  std::string ledger_statement(std::string_view sql) override;
  bool ledger_next(LIBRecord& row) override;

  const std::vector<SettingRow>& settings() const { return settings_; }
  const std::vector<SwitchRow>& switches() const { return switches_; }
  const std::vector<BalanceRow>& balances() const { return balances_; }
  // Every balance look-up of the run, in its order.
  const std::vector<BalanceLookup>& balance_lookups() const { return balance_lookups_; }
  // The ledger statement as sent, nothing when the run sent none.
  const std::optional<std::string>& ledger_sql() const { return ledger_sql_; }
  bool ledger_rejected() const { return ledger_rejected_; }
  // The ledger rows' amounts and references in the order the run read them.
  const std::vector<LedgerRow>& ledger_read() const { return ledger_read_; }

 private:
  std::vector<SettingRow> settings_;
  std::vector<SwitchRow> switches_;
  std::vector<BalanceRow> balances_;
  std::vector<BalanceLookup> balance_lookups_;
  std::optional<std::string> ledger_sql_;
  bool ledger_rejected_ = false;
  std::vector<LedgerRow> ledger_read_;
};

}  // namespace host
