// Fills a SQLite payroll in one transaction through prepared inserts.
#pragma once

#include <sqlite3.h>

#include <array>

#include "host/store/payroll_store.h"
#include "host/store/sqlite/connection.h"

namespace host {

class SqlitePayrollLoader final : public PayrollLoader {
 public:
  explicit SqlitePayrollLoader(sqlite3* db);
  ~SqlitePayrollLoader() override;

  void commit() override;

 private:
  // The values bound to the parameters of one prepared insert, in order.
  class Values final : public RowValues {
   public:
    void start(sqlite3_stmt* statement);
    void text(std::string_view value) override;
    void real(double value) override;
    void integer(std::int32_t value) override;
    void date(DateField value) override;
    void iso_date(const std::optional<std::string>& value) override;

   private:
    sqlite3_stmt* statement_ = nullptr;
    int parameter_ = 0;
  };

  RowValues& row(Table table) override;
  void insert(Table table) override;

  sqlite3* db_;
  bool open_ = false;
  std::array<SqliteStatement, table_count> inserts_;
  Values values_;
};

}  // namespace host
