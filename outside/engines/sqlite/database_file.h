// Opening the payroll database's file on SQLite so that what another program
// puts at its path meanwhile can neither hold a connection nor give it
// another file.
//
// SQLite opens a database by its name, and blocks in that open: a FIFO put
// at the name waits for a writer for ever, and a device or a folder is taken
// for a file.  A command opens the same name several times (the run's
// connection, its readers', its workers'), so that a file renamed over the
// path in between would give two connections of one run two payrolls.
//
// Every connection to a database file goes through the VFS
// "tarvos-database-file", a shim over the unix VFS that changes one thing:
// the main database file is opened with O_NONBLOCK, so that a FIFO opens at
// once, refused unless fstat() on that descriptor says a regular file, and,
// when the caller names the file an earlier connection opened, refused unless
// it is that file (its device and inode).  The -wal, -shm and -journal files
// are opened as the unix VFS opens them.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <string>

namespace outside {

// Which file a path named when a connection opened it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;

  bool operator==(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

// What opening a database file came to.
struct DatabaseFileOpening {
  int rc = SQLITE_OK;  // as sqlite3_open_v2 returns it
  // Set when rc is not SQLITE_OK because the path named no regular file:
  // what it named ("a FIFO", as kind_of_special_file says it).
  const char* special = nullptr;
  // True when rc is not SQLITE_OK because the path named another file than
  // the one expected.
  bool replaced = false;
  FileIdentity file;  // the file opened, when rc is SQLITE_OK
};

// Opens a connection to the database file `path` as sqlite3_open_v2(path,
// db, flags) does (*db is left as it leaves it, to be closed by the caller),
// through the shim.  `expected`: the file an earlier connection of the same
// work opened, or null for the first.
DatabaseFileOpening open_database_file(const std::string& path, sqlite3** db, int flags, const FileIdentity* expected);

}  // namespace outside
