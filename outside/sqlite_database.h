// The payroll database on SQLite: one connection, its look-ups prepared once
// and reused, and the ledger statement run exactly as the module sent it.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "payroll_database.h"
#include "settings_snapshot.h"

namespace outside {

class SqliteDatabase final : public PayrollDatabase {
 public:
  // Works on an open connection that the caller keeps open meanwhile.
  explicit SqliteDatabase(sqlite3* connection);
  ~SqliteDatabase() override;
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  std::optional<std::string> setting(std::string_view concept_code, std::string_view name) override;
  std::optional<std::string> switch_value(std::string_view name) override;
  std::optional<double> balance(std::string_view concept_code, std::string_view loan) override;
  std::string ledger_statement(std::string_view sql) override;
  bool ledger_next(LIBRecord& row) override;

  // Answers settings and switches from `snapshot` rather than the tables
  // (for a liquidation, whose payroll does not change while it runs).
  void use_snapshot(std::shared_ptr<const SettingsSnapshot> snapshot) { snapshot_ = std::move(snapshot); }

 private:
  void forget_statements();
  sqlite3_stmt* prepared(sqlite3_stmt*& slot, const char* sql);
  void finish_ledger();

  sqlite3* db_;
  std::shared_ptr<const SettingsSnapshot> snapshot_;
  sqlite3_stmt* setting_ = nullptr;
  sqlite3_stmt* switch_ = nullptr;
  sqlite3_stmt* balance_ = nullptr;
  sqlite3_stmt* ledger_ = nullptr;
  int ledger_valor_ = -1, ledger_vlr_desc_ = -1, ledger_ref_ = -1;
};

}  // namespace outside
