// What a failed SQLite call means for the payroll officer: SQLite's own
// message, and what it leaves out — which lock was waited for and how long,
// the system's reason for a failed write (a full disk, a file size limit),
// that a malformed file is damaged.
#pragma once

#include <sqlite3.h>

#include <string>

namespace outside {

// How long a connection waits for a lock that another connection holds
// before the statement fails: long enough for another short writer to
// finish, short enough that a liquidation behind a forgotten open
// transaction says so instead of hanging.
constexpr int sqlite_lock_wait_ms = 10000;

// The last failure on `db`, as one line.
std::string sqlite_failure(sqlite3* db);

}  // namespace outside
