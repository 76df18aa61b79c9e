// Reads the snapshot of SETTINGS and SWITCHES from a SQLite payroll.
#pragma once

#include <sqlite3.h>

#include <memory>

#include "outside/engines/settings_snapshot.h"

namespace outside {

// The snapshot as the connection sees the payroll now; nothing when the
// tables are too large or cannot be read (the look-ups then go to the engine
// and meet the problem there, for the loans that meet it).
std::shared_ptr<const SettingsSnapshot> read_sqlite_settings_snapshot(sqlite3* db);

// The same reading again and again on one connection, its statements
// prepared once (the case command reads a snapshot for every case).
class SqliteSettingsSnapshotReader {
 public:
  explicit SqliteSettingsSnapshotReader(sqlite3* db);
  ~SqliteSettingsSnapshotReader();
  SqliteSettingsSnapshotReader(const SqliteSettingsSnapshotReader&) = delete;
  SqliteSettingsSnapshotReader& operator=(const SqliteSettingsSnapshotReader&) = delete;

  std::shared_ptr<const SettingsSnapshot> read();

 private:
  bool prepared();

  sqlite3* db_;
  sqlite3_stmt* settings_count_ = nullptr;
  sqlite3_stmt* switches_count_ = nullptr;
  sqlite3_stmt* settings_ = nullptr;
  sqlite3_stmt* switches_ = nullptr;
  sqlite3_stmt* stored_settings_ = nullptr;
  sqlite3_stmt* stored_switches_ = nullptr;
};

}  // namespace outside
