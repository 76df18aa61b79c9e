/*
 * Opens SQLite connections, runs and prepares statements on them, and throws what SQLite reports
 * as std::runtime_error. SqliteFile takes the identity of its file from the first open that
 * succeeds; later opens and check_still_at_path() compare against it. The last two functions deal
 * with the -wal and -shm files: one explains why they could not be made, the other lets SQLite
 * remove them.
 */
#include "host/store/sqlite/connection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "host/output/file_identity.h"
#include "host/output/staged_file.h"
#include "outside/engines/sqlite/errors.h"

namespace host {

SqliteConnection SqliteFile::open(int flags) {
  // The first connection holds the lock while it opens, so that one opened
  // at the same time waits to be checked against the file it found.
  std::unique_lock<std::mutex> hold(lock_);
  std::optional<outside::FileIdentity> expected = file_;
  // `expected` is a copy, so once the identity is known later opens need no lock and can run side
  // by side.
  if (expected) hold.unlock();
  sqlite3* raw = nullptr;
  const outside::DatabaseFileOpening opening =
      outside::open_database_file(path_, &raw, flags, expected ? &*expected : nullptr);
  SqliteConnection db(raw);
  if (opening.special != nullptr) throw std::runtime_error(path_ + " is " + opening.special + ", not a database file");
  if (opening.replaced)
    throw std::runtime_error("the database file " + path_ +
                             " was replaced during the run: it is not the file the run opened first");
  if (opening.rc != SQLITE_OK)
    throw std::runtime_error("cannot open the database " + path_ + ": " +
                             (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(opening.rc)));
  // Set only after every check has passed and with the lock still held: when a first open throws,
  // the next one becomes the first.
  if (!expected) file_ = opening.file;
  sqlite3_extended_result_codes(raw, 1);
  return db;
}

void SqliteFile::check_still_at_path() {
  std::optional<outside::FileIdentity> opened;
  {
    std::lock_guard<std::mutex> hold(lock_);
    opened = file_;
  }
  // Before a connection has opened the file there is no identity to compare with, and the check
  // passes.
  if (!opened) return;
  struct stat now {};
  // stat() follows links, so a link turned to another file counts as replaced, and so does a path
  // that is gone.
  if (::stat(path_.c_str(), &now) != 0 || !(outside::FileIdentity{now.st_dev, now.st_ino} == *opened))
    throw std::runtime_error("the database file " + path_ +
                             " was replaced during the run: it is not the file the run opened first");
}

SqliteConnection open_sqlite(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // Owned before the check, since SQLite usually hands back a handle even when opening fails: the
  // handle gives the message and is still closed by the throw.
  SqliteConnection db(raw);
  if (rc != SQLITE_OK)
    throw std::runtime_error("cannot open the database " + path + ": " +
                             (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  sqlite3_extended_result_codes(raw, 1);
  return db;
}

void exec_sqlite(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    throw std::runtime_error(text);
  }
}

SqliteStatement prepare_sqlite(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db));
  return SqliteStatement(raw);
}

void bind_sqlite_text(sqlite3_stmt* s, int index, std::string_view text) {
  sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string sqlite_first_read_failure(sqlite3* db, const std::string& path) {
  const int code = sqlite3_extended_errcode(db);
  // The low byte is the primary code, so each kind of SQLITE_CANTOPEN matches, as
  // SQLITE_CANTOPEN_ISDIR does: 526 & 0xff is 14. SQLITE_READONLY_DIRECTORY is itself an extended
  // code and is compared whole.
  if ((code & 0xff) == SQLITE_CANTOPEN || code == SQLITE_READONLY_DIRECTORY) {
    const std::string folder = folder_of(resolved_target(path));
    // Making a file in a folder takes both rights; when both are there, the cause is another and
    // SQLite's own message stands.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
      return "the folder " + folder + " cannot be written (" + std::strerror(errno) +
             "), and SQLite keeps the database's -wal and -shm files there";
  }
  return outside::sqlite_failure(db);
}

void close_as_last_reader(SqliteFile& database) {
  SqliteConnection db;
  try {
    db = database.open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  } catch (const std::runtime_error&) {
    // Tidying only: when the file cannot be opened, its side files stay and the caller hears of no
    // error.
    return;
  }
  sqlite3* raw = db.get();
  // The name SQLite gives the files beside it, the file's own path (a link
  // resolved).
  const char* name = sqlite3_db_filename(raw, "main");
  if (name == nullptr) return;
  const std::string file = name;
  if (::access((file + "-wal").c_str(), F_OK) != 0 && ::access((file + "-shm").c_str(), F_OK) != 0) return;
  // No wait for a lock: a connection that cannot read at once closes without
  // having opened the -wal, and a writer at work removes the files itself.
  sqlite3_exec(raw, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
}

}  // namespace host
