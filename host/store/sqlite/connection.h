// An owned SQLite connection, and running a script or one statement on it
// with errors turned into exceptions.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "outside/engines/sqlite/database_file.h"

namespace host {

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteCloser>;

struct StatementCloser {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using SqliteStatement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// Opens a database that is no file (":memory:", flags as sqlite3_open_v2)
// or throws std::runtime_error.
SqliteConnection open_sqlite(const std::string& path, int flags);

// The database file a command works on, and every connection it opens to it
// (outside/engines/sqlite/database_file.h): the first finds out which file
// the path names, and every later one, on any thread, must open that same
// file, so that a file put in its place meanwhile stops the command rather
// than giving its connections two payrolls.
class SqliteFile {
 public:
  explicit SqliteFile(std::string path) : path_(std::move(path)) {}
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;

  const std::string& path() const { return path_; }

  // Opens a connection (flags as sqlite3_open_v2) or throws
  // std::runtime_error with one line that names the path.
  SqliteConnection open(int flags);

  // Throws std::runtime_error with one line when the path no longer names the
  // file the first connection opened: a run commits only into the file it read.
  void check_still_at_path();

 private:
  std::string path_;
  std::mutex lock_;
  std::optional<outside::FileIdentity> file_;  // known once a connection opened it
};

// Runs every statement of `sql`; throws std::runtime_error with SQLite's message.
void exec_sqlite(sqlite3* db, const char* sql);

// Prepares one statement; throws std::runtime_error with SQLite's message.
SqliteStatement prepare_sqlite(sqlite3* db, const char* sql);

// Binds a text parameter; SQLite copies the text, so that a temporary may go.
void bind_sqlite_text(sqlite3_stmt* s, int index, std::string_view text);

// Why the first read of the existing database `path` failed on `db`, as one
// line.  A file in WAL mode is read through its -wal and -shm files: SQLite
// reports a folder where it cannot make them as a file it cannot open, or as
// a read-only database, though the file is there; the message names the
// folder instead.
std::string sqlite_first_read_failure(sqlite3* db, const std::string& path);

// For a command that only reads, once every connection it opened to `path`
// is closed.  A read-only connection to a file in WAL mode makes the -wal and
// -shm files when they are missing, but may not remove them, nor those that
// a writer that closed meanwhile had to leave to it.  This opens a connection
// that may, reads, and closes it: SQLite removes them itself when that is the
// last connection to the file (it takes the file's exclusive lock for it),
// and leaves them to whichever connection holds them otherwise.  A file in
// rollback-journal mode has neither, and nothing is read.
void close_as_last_reader(SqliteFile& database);

}  // namespace host
