/*
 * Extends SQLite's message for a connection's latest error with detail chosen by the error's
 * primary code.
 */
#include "outside/engines/sqlite/errors.h"

#include <cstring>

namespace outside {

std::string sqlite_failure(sqlite3* db) {
  const int code = sqlite3_extended_errcode(db);
  std::string text = sqlite3_errmsg(db);
  // The low byte of an extended code is its primary code: SQLITE_IOERR_WRITE, 778, gives 10,
  // SQLITE_IOERR.
  switch (code & 0xff) {
    case SQLITE_BUSY:
      return text + ": another connection holds the database's write lock (waited " +
             std::to_string(sqlite_lock_wait_ms / 1000) + " s for it)";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return text + ": the database file is damaged";
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
      // With errno 0 there is no system reason to add, and SQLite's text is returned alone.
      if (const int error = sqlite3_system_errno(db)) text += std::string(" (") + std::strerror(error) + ")";
      return text;
    default: return text;
  }
}

}  // namespace outside
