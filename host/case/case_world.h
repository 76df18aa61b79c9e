// The payroll world of a case: one in-memory SQLite database with the payroll
// tables, the engine the module's look-ups go through, and the statements
// that put a case's settings, switches, balances and ledger rows into the
// tables, replacing the last case's.
//
// A world either has the ledger table or has none (a case whose ledger is
// null); a case goes to a world of its kind, so that no case changes the
// schema under the prepared statements.
#pragma once

#include <memory>

#include "host/case/case_file.h"
#include "host/case/many_row_insert.h"
#include "host/store/sqlite/connection.h"
#include "outside/engines/settings_snapshot.h"
#include "outside/engines/sqlite/database.h"

namespace host {

class CaseWorld {
 public:
  explicit CaseWorld(bool has_ledger_table);
  CaseWorld(const CaseWorld&) = delete;
  CaseWorld& operator=(const CaseWorld&) = delete;

  // Replaces the tables' rows with the case's, all or nothing; throws
  // CaseError when a table refuses a row (a setting given twice).
  void load(const LoanCase& loan_case);

  // The settings and switches as the tables hold them since the last load.
  std::shared_ptr<const outside::SettingsSnapshot> snapshot() const { return snapshot_; }

  outside::SqliteDatabase& engine() { return engine_; }

 private:
  void replace_rows(const LoanCase& loan_case);
  void step_statement(sqlite3_stmt* statement);

  SqliteConnection db_;
  outside::SqliteDatabase engine_;
  std::shared_ptr<const outside::SettingsSnapshot> snapshot_;
  ManyRowInsert insert_settings_, insert_switches_, insert_balances_, insert_ledger_;
  SqliteStatement clear_settings_, clear_switches_, clear_balances_, clear_ledger_;
  SqliteStatement begin_, commit_, rollback_;
  // Whether the tables hold rows from the last case loaded.
  bool settings_held_ = false, switches_held_ = false, balances_held_ = false, ledger_held_ = false;
};

}  // namespace host
