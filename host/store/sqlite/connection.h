// An owned SQLite connection, and running a script or one statement on it
// with errors turned into exceptions.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>

namespace host {

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteCloser>;

struct StatementCloser {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using SqliteStatement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// Opens (flags as sqlite3_open_v2) or throws std::runtime_error.
SqliteConnection open_sqlite(const std::string& path, int flags);

// Runs every statement of `sql`; throws std::runtime_error with SQLite's message.
void exec_sqlite(sqlite3* db, const char* sql);

// Prepares one statement; throws std::runtime_error with SQLite's message.
SqliteStatement prepare_sqlite(sqlite3* db, const char* sql);

// Binds a text parameter; SQLite copies the text, so that a temporary may go.
void bind_sqlite_text(sqlite3_stmt* s, int index, std::string_view text);

}  // namespace host
