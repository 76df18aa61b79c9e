// The loans of a liquidation's scope read from PostgreSQL through a cursor
// of the liquidation's transaction, a batch of rows at a time, MSP joined
// with its concept set, in the order of the MSP key compared byte by byte
// (COLLATE "C"), the order SQLite gives, so that both engines compute and
// write the loans in the same order.
#pragma once

#include <libpq-fe.h>

#include <string>

#include "host/store/payroll_store.h"
#include "host/store/postgres/cursor.h"
#include "host/store/postgres/statement.h"

namespace host {

// What the server narrows a pass over the loans of `filter` to: the
// employee of --employee and, for a shard, the codes of MSP's employees the
// shard admits, read on `connection` (so that only the shard's loans cross
// the link).  Read once for a run, each pass then asks for the same loans.
PostgresParameters postgres_loan_narrowing(PGconn* connection, const LoanFilter& filter);

class PostgresLoanCursor final : public LoanCursor {
 public:
  // `narrowing` is postgres_loan_narrowing's for `filter`; `name` is the
  // cursor's name, unique within the transaction; with `fetches_ahead` the
  // connection is the cursor's alone (PostgresCursor).
  PostgresLoanCursor(PGconn* connection, const LoanFilter& filter, const PostgresParameters& narrowing,
                     std::string name, bool fetches_ahead = false);
  bool next(LoanInput& loan) override;

 private:
  const LoanFilter& filter_;
  PostgresCursor cursor_;
};

}  // namespace host
