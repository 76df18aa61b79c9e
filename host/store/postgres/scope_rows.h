// The TAB_N rows of a run's scope on PostgreSQL, read in the run's
// transaction, which sees its own writes: how many the delete of the
// previous rows left, and the digest of the rows there before the commit
// (host/store/scope_rows_digest.h).  The scope is what the run deletes and
// writes: the period and payroll type's rows whose employee the scope's
// filter admits, read as the delete reads them (LoanFilter::admits on the
// code as the server gives it); the read-back asks the server for the
// employees of the run's loans only (the passes' narrowing), so that a
// shard's run reads its own rows and not the whole period's.
#pragma once

#include <libpq-fe.h>

#include <cstdint>

#include "host/store/payroll_store.h"
#include "host/store/postgres/statement.h"
#include "host/store/scope_rows_digest.h"

namespace host {

std::int64_t postgres_scope_rows_left(PGconn* connection, const RunScope& scope);

// Every row of the scope added to `digest` (empty, of the written rows'
// key), in one pass of a cursor; `narrowing`: the passes' over the loans
// (postgres_loan_narrowing).  The connection runs nothing else meanwhile.
ScopeRowsDigest read_postgres_scope_rows(PGconn* connection, const RunScope& scope, const PostgresParameters& narrowing,
                                         ScopeRowsDigest digest);

}  // namespace host
