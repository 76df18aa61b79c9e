// One liquidation on SQLite: a write transaction (BEGIN IMMEDIATE) on the
// store's connection, so that the two passes over the loans see the same
// payroll and no other writer changes it meanwhile, and the TAB_N rows of
// the scope are replaced inside it through one prepared insert.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

#include "host/payroll_store.h"
#include "host/sqlite_connection.h"

namespace host {

class SqliteLiquidation final : public Liquidation {
 public:
  // `db` stays open while the liquidation lives; `ledger_exists` tells whether
  // LIB is there to be checked for unreadable rows.
  SqliteLiquidation(sqlite3* db, const RunScope& scope, bool ledger_exists);
  ~SqliteLiquidation() override;

  CPRRecord period() override;
  TNMRecord payroll_type() override;
  // On a read-only connection of its own, which sees the payroll as this one
  // does: this transaction holds the write lock and changes only TAB_N.
  void for_each_unreadable_row(const std::function<void(const UnreadableRow&)>& visit) override;
  bool reads_apart() const override { return true; }
  std::unique_ptr<LoanCursor> loans() override;
  // On a read-only connection of its own too.
  std::unique_ptr<LoanCursor> loans_apart() override;
  void delete_scope_rows() override;
  void insert_row(const ResultRow& row) override;
  void commit() override;

 private:
  SqliteStatement prepare(const char* sql);
  // A read-only connection of its own to the database file; `doing` names
  // what it is for when it cannot be opened.
  SqliteConnection open_reader(const char* doing) const;
  [[noreturn]] void fail(const std::string& doing);

  sqlite3* db_;
  std::string path_;  // the database file's name
  RunScope scope_;
  bool ledger_exists_;
  bool open_ = false;
  SqliteStatement insert_;
};

}  // namespace host
