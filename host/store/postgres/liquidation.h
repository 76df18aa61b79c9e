// One liquidation on PostgreSQL: a REPEATABLE READ transaction on the
// store's connection, so that the two passes over the loans see the same
// payroll, in which the scope's TAB_N rows are deleted and the new ones
// inserted; the reads that may go apart go on connections of their own in
// the transaction's exported snapshot (read_apart), so that the checks, the
// passes over the loans and the writes run side by side.  The transaction begins once the scope's lock is the run's
// (host/store/postgres/scope_lock.h), and the lock goes when it ends.  It commits only when every loan went through;
// destroyed without commit(), or with the connection lost, it leaves TAB_N as it was.  The new rows go to the server in
// batches, their amounts as binary float8: each batch one binary COPY when TAB_N takes it unchanged
// (host/store/postgres/tab_n_copy.h), else one multi-row insert (a numeric VALOR's amounts as exact decimals,
// host/store/postgres/valor_column.h).  A rule, a trigger or a row policy on TAB_N may change what the delete and the
// inserts do: the delete is followed by a count of the scope's rows that remain, and the commit by a read-back of the
// scope against the rows written (host/store/postgres/scope_rows.h), either refusing the run when TAB_N did not do
// what was asked.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "host/store/payroll_store.h"
#include "host/store/postgres/connection.h"
#include "host/store/postgres/scope_lock.h"
#include "host/store/postgres/statement.h"
#include "host/store/postgres/tab_n_copy.h"
#include "host/store/scope_rows_digest.h"

namespace host {

class PostgresLiquidation final : public Liquidation {
 public:
  // `connection` stays open and idle while the liquidation lives, outside
  // any transaction when it begins; `lock_wait`: how long it waits for the
  // scope's lock (PostgresScopeLock), asking `stop` meanwhile;
  // `ledger_exists` tells whether LIB is there to be checked; `read_only`: a
  // READ ONLY transaction, for a run that writes nothing (a role that may
  // only read can run it).
  PostgresLiquidation(PGconn* connection, const RunScope& scope, std::chrono::milliseconds lock_wait,
                      const StopToken& stop, bool ledger_exists, bool read_only = false);
  ~PostgresLiquidation() override;

  CPRRecord period() override;
  TNMRecord payroll_type() override;
  void for_each_unreadable_row(const std::function<void(const UnreadableRow&)>& visit) override;
  void for_each_duplicate_loan(const std::function<void(const DuplicateLoan&)>& visit) override;
  void for_each_duplicate_balance(const std::function<void(const DuplicateBalance&)>& visit) override;
  // Once told the run's exported snapshot, the checks and loans_apart()
  // read on connections of their own to `uri` (shown as `shown`), each in a
  // read-only transaction that imports `snapshot_id`: the payroll this
  // transaction sees, whatever it deletes meanwhile.  Until then every read
  // is a cursor of this transaction, and the passes and the delete take turns.
  void read_apart(std::string uri, std::string shown, std::string snapshot_id);
  bool reads_apart() const override { return !snapshot_id_.empty(); }
  std::unique_ptr<LoanCursor> loans() override;
  std::unique_ptr<LoanCursor> loans_apart() override;
  void delete_scope_rows() override;
  // Rows are held back and sent many to one COPY or INSERT, when a batch is full
  // and at the commit; a batch not yet full waits for either, so a failure
  // to send it is reported there.
  void insert_row(const ResultRow& row) override;
  void write_pending_rows() override {}
  std::string record_run(const RunRecord& record) override;
  void commit() override;

 private:
  PostgresParameters scope_keys() const;
  void flush_rows();
  // A connection reading in the run's snapshot, when the liquidation reads
  // apart; else null, and the reads go on the liquidation's own connection.
  PostgresConnection apart_connection() const;
  const PostgresParameters& loan_narrowing(PGconn* on);

  PGconn* conn_;
  RunScope scope_;
  std::string uri_, shown_, snapshot_id_;
  bool ledger_exists_;
  PostgresScopeLock lock_;  // let go after the transaction ends
  bool open_ = false;
  int cursors_ = 0;
  std::optional<PostgresParameters> loan_narrowing_;  // the passes' over the loans, once read
  bool writer_chosen_ = false;                        // TAB_N's shape read, at the first row
  bool amounts_as_decimals_ = false;                  // VALOR numeric without precision or scale
  ScopeRowsDigest written_;                           // every row written, for the read-back before the commit
  std::optional<TabNCopyBatch> copy_;                 // the rows not yet sent, when they go by COPY
  PostgresParameters pending_;                        // else the rows not yet sent
  int pending_rows_ = 0;
  bool batch_prepared_ = false;
};

}  // namespace host
