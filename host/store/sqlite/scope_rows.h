// The TAB_N rows of a run's scope on SQLite, read inside the run's write
// transaction, which sees its own writes: how many the delete of the
// previous rows left, and the digest of the rows there before the commit
// (host/store/scope_rows_digest.h).  Both run on the liquidation's
// connection, through the scope's filter function it registered
// (tarvos_loan_in_scope), so that they read exactly the rows its delete
// deletes.
#pragma once

#include <sqlite3.h>

#include <cstdint>

#include "host/store/payroll_store.h"
#include "host/store/scope_rows_digest.h"

namespace host {

std::int64_t sqlite_scope_rows_left(sqlite3* db, const RunScope& scope);

// Every row of the scope added to `digest` (empty, of the written rows' key).
ScopeRowsDigest read_sqlite_scope_rows(sqlite3* db, const RunScope& scope, ScopeRowsDigest digest);

}  // namespace host
