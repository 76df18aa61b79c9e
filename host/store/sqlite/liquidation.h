// One liquidation on SQLite: a write transaction (BEGIN IMMEDIATE) on the
// store's connection, so that the two passes over the loans see the same
// payroll and no other writer changes it meanwhile, and the TAB_N rows of
// the scope are replaced inside it through prepared inserts of a batch of
// rows at a time.  TAB_N's triggers may change what a delete or an insert
// does: the delete is followed by a count of the scope's rows that remain,
// and the commit by a read-back of the scope against the rows inserted
// (host/store/sqlite/scope_rows.h), either refusing the run when TAB_N did
// not do what was asked.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "host/store/payroll_store.h"
#include "host/store/scope_rows_digest.h"
#include "host/store/sqlite/connection.h"

namespace host {

class SqliteLiquidation final : public Liquidation {
 public:
  // `db`, a connection to `file`, stays open while the liquidation lives,
  // and `file`, through which its readers open, stays too; `ledger_exists`
  // tells whether LIB is there to be checked for unreadable rows;
  // `read_only`: a read transaction that takes no write lock, for a run that
  // writes nothing.
  SqliteLiquidation(sqlite3* db, SqliteFile& file, const RunScope& scope, bool ledger_exists, bool read_only = false);
  ~SqliteLiquidation() override;

  CPRRecord period() override;
  TNMRecord payroll_type() override;
  // On a read-only connection of its own, which sees the payroll as this one
  // does: this transaction holds the write lock and changes only TAB_N.
  void for_each_unreadable_row(const std::function<void(const UnreadableRow&)>& visit) override;
  // On a read-only connection of its own as well.
  void for_each_duplicate_loan(const std::function<void(const DuplicateLoan&)>& visit) override;
  void for_each_duplicate_balance(const std::function<void(const DuplicateBalance&)>& visit) override;
  bool reads_apart() const override { return true; }
  std::unique_ptr<LoanCursor> loans() override;
  // On a read-only connection of its own too.
  std::unique_ptr<LoanCursor> loans_apart() override;
  void delete_scope_rows() override;
  void insert_row(const ResultRow& row) override;
  void write_pending_rows() override;
  std::string record_run(const RunRecord& record) override;
  void commit() override;

 private:
  // Rows a step of the batch insert writes: one step costs SQLite about as
  // much as a few single-row ones, the rest being per row.
  static constexpr int rows_per_batch = 32;

  struct PendingRow {
    std::string employee;
    std::string loan;
    std::int32_t seq = 0;
    std::string concept_code;
    double amount = 0;
  };

  SqliteStatement prepare(const char* sql);
  // The statement `sql` of the row whose ID is `id`, stepped onto it: none
  // is `missing` ("the payroll period '2023-02' is not in CPR"), a failure
  // is `doing`'s.
  SqliteStatement row_by_id(const char* sql, const std::string& id, const std::string& missing, const char* doing);
  // A read-only connection of its own to the database file; `doing` names
  // what it is for when it cannot be opened.
  SqliteConnection open_reader(const char* doing) const;
  [[noreturn]] void fail(const std::string& doing);
  // The insert of `rows` rows, the period and the payroll type bound.
  SqliteStatement prepare_insert(int rows);
  void bind_row(sqlite3_stmt* insert, int first_parameter, const PendingRow& row);
  void step_insert(sqlite3_stmt* insert);

  sqlite3* db_;
  SqliteFile& file_;
  RunScope scope_;
  bool ledger_exists_;
  bool open_ = false;
  // The rows not yet written; their texts are copies, since the loan's own
  // are gone once its rows are handed over.  The buffers are reused.
  std::array<PendingRow, rows_per_batch> pending_;
  int pending_rows_ = 0;
  SqliteStatement batch_insert_;  // rows_per_batch rows a step
  SqliteStatement insert_;        // one row a step, for the rest
  ScopeRowsDigest written_;       // every row inserted, for the read-back before the commit
};

}  // namespace host
