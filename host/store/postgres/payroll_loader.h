// Fills a PostgreSQL payroll in one transaction; every value goes as a
// parameter (reals as binary float8, so that they arrive to the bit).
#pragma once

#include <libpq-fe.h>

#include <array>
#include <string>

#include "host/store/payroll_store.h"
#include "host/store/postgres/statement.h"

namespace host {

class PostgresPayrollLoader final : public PayrollLoader {
 public:
  explicit PostgresPayrollLoader(PGconn* connection);
  ~PostgresPayrollLoader() override;

  void commit() override;

 private:
  // The parameters of one insert, in order.
  class Values final : public RowValues {
   public:
    void text(std::string_view value) override { parameters.text(value); }
    void real(double value) override { parameters.real(value); }
    void integer(std::int32_t value) override { parameters.integer(value); }
    void date(DateField value) override;
    void iso_date(const std::optional<std::string>& value) override;

    PostgresParameters parameters;
  };

  RowValues& row(Table table) override;
  void insert(Table table) override;

  PGconn* conn_;
  bool open_ = false;
  std::array<std::string, table_count> inserts_;
  Values values_;
};

}  // namespace host
