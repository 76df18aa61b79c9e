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

}  // namespace outside
