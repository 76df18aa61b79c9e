// Fills a PostgreSQL payroll in one transaction; every value goes as a
// parameter (reals as binary float8, so that they arrive to the bit).
#pragma once

#include <libpq-fe.h>

#include "host/store/payroll_store.h"
#include "host/store/postgres/statement.h"

namespace host {

class PostgresPayrollLoader final : public PayrollLoader {
 public:
  explicit PostgresPayrollLoader(PGconn* connection);
  ~PostgresPayrollLoader() override;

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
  void insert(const char* table, const char* sql, const PostgresParameters& values);

  PGconn* conn_;
  bool open_ = false;
};

}  // namespace host
