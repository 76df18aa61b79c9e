// The world a host of the C interface binds to its thread: one connection to
// the payroll database, or an in-memory SQLite database of the host's own
// with the four tables the stand-ins read (SETTINGS, SWITCHES, BALANCES and
// the ledger LIB), and the engine that answers the module's look-ups from it.
#pragma once

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <string>

#include "outside/engines/payroll_database.h"

struct tarvos_world {
 public:
  // Throws outside::ApiError (TARVOS_ERROR_WORLD) when the database cannot be
  // opened or is no database, with one line that names it (a URI masked).
  static std::unique_ptr<tarvos_world> open_database(const std::string& database);
  static std::unique_ptr<tarvos_world> new_own(bool has_ledger_table);
  ~tarvos_world();
  tarvos_world(const tarvos_world&) = delete;
  tarvos_world& operator=(const tarvos_world&) = delete;

  outside::PayrollDatabase& engine() { return *engine_; }

  // Rows of a world of the host's own; throw outside::ApiError naming the row.
  void add_setting(const std::string& concept_code, const std::string& name, const std::string& value);
  void add_switch(const std::string& name, const std::string& value);
  void add_balance(const std::string& concept_code, const std::string& loan, double balance);
  void add_ledger_row(const std::string& employee, const std::string& loan, const char* iso_date, double amount,
                      double discount, const std::string& reference);
  void clear();

  // The thread that has the world bound (its host state), so that no two
  // threads share it; taking and giving it back are each one atomic step.
  // Freeing takes it for good.
  bool take_for(const void* thread) { return pass(nullptr, thread); }
  void give_back() { binder_.store(nullptr); }
  // Passes the world from `holder` (nullptr: no thread) to `taker` when
  // `holder` has it.
  bool pass(const void* holder, const void* taker) { return binder_.compare_exchange_strong(holder, taker); }

 private:
  tarvos_world() = default;
  void require_own_rows(const char* what);

  sqlite3* sqlite_ = nullptr;
  PGconn* postgres_ = nullptr;
  bool own_ = false;
  bool has_ledger_table_ = false;
  std::unique_ptr<outside::PayrollDatabase> engine_;
  std::atomic<const void*> binder_{nullptr};
};
