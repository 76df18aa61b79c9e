// Runs cases through the real deduction module: each case's world goes into
// one in-memory SQLite database with the payroll tables (emptied between
// cases), its records into the calling thread's buffers, and TARVOS is
// called through the symbol the module exports.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/records.h"
#include "host/case_file.h"
#include "host/sqlite_connection.h"
#include "outside/sqlite_database.h"
#include "outside/sqlite_settings_snapshot.h"
#include "outside/thread_binding.h"

namespace host {

struct CaseResult {
  std::vector<TAB_NEntry> rows;
  std::vector<std::string> trace;
  DateField F_Ult_Dscto = 0;
  DateField F_Ult_Int = 0;
  std::int32_t Per_I = 0;
  std::vector<std::string> messages;
  std::optional<std::string> clipboard;
};

class CaseRunner {
 public:
  CaseRunner();
  CaseRunner(const CaseRunner&) = delete;
  CaseRunner& operator=(const CaseRunner&) = delete;

  // Throws std::runtime_error when the world could not answer the run.
  CaseResult run(const LoanCase& loan_case);

 private:
  void load_world(const LoanCase& loan_case);
  void replace_world(const LoanCase& loan_case);
  void step_statement(sqlite3_stmt* statement);

  SqliteConnection db_;
  outside::SqliteDatabase engine_;
  outside::SqliteSettingsSnapshotReader snapshot_reader_;
  SqliteStatement insert_setting_, insert_switch_, insert_balance_, insert_ledger_;
  SqliteStatement clear_settings_, clear_switches_, clear_balances_, clear_ledger_;
  SqliteStatement begin_, commit_, rollback_;
  bool ledger_exists_ = true;
  // Whether the world holds rows of each table from the last case loaded.
  bool settings_held_ = false, switches_held_ = false, balances_held_ = false, ledger_held_ = false;
  void (*procedure_)();
};

// The result as one line of JSON.
std::string result_json(const CaseResult& result);

}  // namespace host
