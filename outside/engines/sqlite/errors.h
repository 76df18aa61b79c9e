// What a failed SQLite call means for the payroll officer: SQLite's own
// message, and what it leaves out — which lock was waited for and how long,
// the system's reason for a failed write (a full disk, a file size limit),
// that a malformed file is damaged.
#pragma once

#include <sqlite3.h>

#include <string>

#include "outside/engines/lock_wait.h"

namespace outside {

// How long a connection waits for a lock that another connection holds
// before the statement fails.
constexpr int sqlite_lock_wait_ms = database_lock_wait_ms;

// The last failure on `db`, as one line.
std::string sqlite_failure(sqlite3* db);

}  // namespace outside
