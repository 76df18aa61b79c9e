/*
 * Loads the SETTINGS and SWITCHES tables into one in-memory snapshot. The reader prepares its
 * statements on first use, checks both row counts, then copies both tables and seals the result.
 * Any failure reported by SQLite on the way yields a null pointer, so a caller gets a complete
 * snapshot or none.
 */
#include "sqlite_settings_snapshot.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "sqlite_values.h"

namespace outside {

namespace {

// The keys folded by the engine itself, with the same expressions as the
// look-up statements, so that both agree to the byte; a NULL key matches
// nothing and is left out.
constexpr const char* settings_sql = "SELECT upper(rtrim(CONCEPT)), upper(rtrim(NAME)), VALUE FROM SETTINGS";
constexpr const char* switches_sql = "SELECT upper(rtrim(NAME)), VALUE FROM SWITCHES";

constexpr const char* settings_count_sql = "SELECT count(*) FROM SETTINGS";
constexpr const char* switches_count_sql = "SELECT count(*) FROM SWITCHES";

// Leaves a statement ready for its next step, whatever way its use ends.
struct ResetOnExit {
  sqlite3_stmt* s;
  ~ResetOnExit() { sqlite3_reset(s); }
};

// A count that cannot be read is treated like one that is too large: no snapshot.
bool small_enough(sqlite3_stmt* count) {
  ResetOnExit reset{count};
  return sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int64(count, 0) <= most_rows_in_a_snapshot;
}

// The column must not be NULL, which read_rows ensures by skipping rows with a NULL key. Passing
// the byte count keeps the key from ending at a NUL.
std::string key(sqlite3_stmt* s, int column) {
  return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, column)),
                     static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
}

// A refused value is stored with its message instead of ending the read, so one bad row does not
// cost the whole snapshot.
SettingsSnapshot::Value value(sqlite3_stmt* s, int column, const char* what) {
  try {
    return {column_text(s, column, what), {}};
  } catch (const std::invalid_argument& e) {
    return {{}, e.what()};
  }
}

// Steps every row into `add`; false when the table could not be read.
template <typename Add>
bool read_rows(sqlite3_stmt* rows, int keys, Add add) {
  ResetOnExit reset{rows};
  int rc;
  while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
    bool null_key = false;
    for (int k = 0; k < keys; ++k) null_key |= sqlite3_column_type(rows, k) == SQLITE_NULL;
    if (!null_key) add(rows);
  }
  // Leaving the loop on anything but SQLITE_DONE means an error partway, and the rows added so far
  // must not be used.
  return rc == SQLITE_DONE;
}

}  // namespace

SqliteSettingsSnapshotReader::SqliteSettingsSnapshotReader(sqlite3* db) : db_(db) {}

SqliteSettingsSnapshotReader::~SqliteSettingsSnapshotReader() {
  // Finalizing a null statement does nothing, so a partly prepared reader can be destroyed as
  // well.
  for (sqlite3_stmt* s : {settings_count_, switches_count_, settings_, switches_}) sqlite3_finalize(s);
}

bool SqliteSettingsSnapshotReader::prepared() {
  const std::pair<sqlite3_stmt**, const char*> statements[] = {{&settings_count_, settings_count_sql},
                                                               {&switches_count_, switches_count_sql},
                                                               {&settings_, settings_sql},
                                                               {&switches_, switches_sql}};
  // Filled slots are kept, so later reads reuse their statements, and after a failure the next
  // call tries only those still null.
  for (const auto& [slot, sql] : statements)
    if (*slot == nullptr && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, slot, nullptr) != SQLITE_OK)
      return false;
  return true;
}

std::shared_ptr<const SettingsSnapshot> SqliteSettingsSnapshotReader::read() {
  // The counts come before any row is copied, so an oversized table is turned down without being
  // loaded.
  if (!prepared() || !small_enough(settings_count_) || !small_enough(switches_count_)) return nullptr;
  auto snapshot = std::make_shared<SettingsSnapshot>();
  const bool read =
      read_rows(settings_, 2,
                [&](sqlite3_stmt* s) { snapshot->add_setting(key(s, 0), key(s, 1), value(s, 2, "SETTINGS.VALUE")); }) &&
      read_rows(switches_, 1, [&](sqlite3_stmt* s) { snapshot->add_switch(key(s, 0), value(s, 1, "SWITCHES.VALUE")); });
  if (!read) return nullptr;
  // Sealing follows the last add, and the snapshot leaves here as const.
  snapshot->seal();
  return snapshot;
}

// This reader lives for one call, so its statements are prepared and finalized each time; keep a
// reader to reuse them.
std::shared_ptr<const SettingsSnapshot> read_sqlite_settings_snapshot(sqlite3* db) {
  return SqliteSettingsSnapshotReader(db).read();
}

}  // namespace outside
