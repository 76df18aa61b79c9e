// Fills a SQLite payroll in one transaction through prepared inserts.
#pragma once

#include <sqlite3.h>

#include "host/store/payroll_store.h"
#include "host/store/sqlite/connection.h"

namespace host {

class SqlitePayrollLoader final : public PayrollLoader {
 public:
  explicit SqlitePayrollLoader(sqlite3* db);
  ~SqlitePayrollLoader() override;

  void add_loan(const MSPRecord& msp, std::string_view concept_set_id) override;
  void add_concept_set(std::string_view id, const CMPRecord& cmp) override;
  void add_period(std::string_view id, const CPRRecord& cpr) override;
  void add_payroll_type(std::string_view id, const TNMRecord& tnm) override;
  void add_ledger_row(const LedgerRow& row) override;
  void add_setting(const SettingRow& row) override;
  void add_switch(const SwitchRow& row) override;
  void add_balance(const BalanceRow& row) override;
  void commit() override;

 private:
  void prepare_inserts();
  void step(sqlite3_stmt* s, const char* table);

  sqlite3* db_;
  bool open_ = false;
  SqliteStatement loan_, concept_set_, period_, payroll_type_, ledger_, setting_, switch_, balance_;
};

}  // namespace host
