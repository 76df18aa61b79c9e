#include "outside/engines/sqlite/settings_snapshot.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "outside/engines/sqlite/values.h"
#include "outside/runtime/text_ops.h"

namespace outside {

namespace {

// The keys folded by the engine itself, with the same expressions as the
// look-up statements, so that both agree to the byte; a NULL key matches
// nothing and is left out.
constexpr const char* settings_sql = "SELECT upper(rtrim(CONCEPT)), upper(rtrim(NAME)), VALUE FROM SETTINGS";
constexpr const char* switches_sql = "SELECT upper(rtrim(NAME)), VALUE FROM SWITCHES";

// The same columns as stored.  Keys of text, nearly always all of them, are
// folded here as upper(rtrim(...)) folds text, for a third of the reading's
// cost; a table with a key of another type is read again with the engine's
// folding, which also turns the number or blob into its text.
constexpr const char* stored_settings_sql = "SELECT CONCEPT, NAME, VALUE FROM SETTINGS";
constexpr const char* stored_switches_sql = "SELECT NAME, VALUE FROM SWITCHES";

constexpr const char* settings_count_sql = "SELECT count(*) FROM SETTINGS";
constexpr const char* switches_count_sql = "SELECT count(*) FROM SWITCHES";

// Leaves a statement ready for its next step, whatever way its use ends.
struct ResetOnExit {
  sqlite3_stmt* s;
  ~ResetOnExit() { sqlite3_reset(s); }
};

bool small_enough(sqlite3_stmt* count) {
  ResetOnExit reset{count};
  return sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int64(count, 0) <= most_rows_in_a_snapshot;
}

std::string key(sqlite3_stmt* s, int column) {
  return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, column)),
                     static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
}

SettingsSnapshot::Value value(sqlite3_stmt* s, int column, const char* what) {
  try {
    return {column_text(s, column, what), {}};
  } catch (const std::invalid_argument& e) {
    return {{}, e.what()};
  }
}

// upper(rtrim(key)) of a text key: the trailing blanks dropped and a-z read
// as A-Z (the engine's upper() maps ASCII letters only), every other byte kept.
std::string folded_text(sqlite3_stmt* s, int column) { return runtime::upper(runtime::clip(key(s, column))); }

enum class Reading { read, unreadable, key_not_text };

// Steps every row with no NULL key into `add`, with the routine that gives
// its folded keys: the engine's own folding as read, or the folding here,
// which a key of any type but text stops.
template <typename Add>
Reading read_rows(sqlite3_stmt* rows, int keys, bool folded_here, Add add) {
  ResetOnExit reset{rows};
  int rc;
  while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
    bool null_key = false, text_keys = true;
    for (int k = 0; k < keys; ++k) {
      const int type = sqlite3_column_type(rows, k);
      null_key |= type == SQLITE_NULL;
      text_keys &= type == SQLITE_TEXT;
    }
    if (null_key) continue;
    if (folded_here && !text_keys) return Reading::key_not_text;
    add(rows, folded_here ? folded_text : key);
  }
  return rc == SQLITE_DONE ? Reading::read : Reading::unreadable;
}

Reading read_tables(SettingsSnapshot& snapshot, sqlite3_stmt* settings, sqlite3_stmt* switches, bool folded_here) {
  const Reading of_settings = read_rows(settings, 2, folded_here, [&](sqlite3_stmt* s, auto fold) {
    snapshot.add_setting(fold(s, 0), fold(s, 1), value(s, 2, "SETTINGS.VALUE"));
  });
  if (of_settings != Reading::read) return of_settings;
  return read_rows(switches, 1, folded_here,
                   [&](sqlite3_stmt* s, auto fold) { snapshot.add_switch(fold(s, 0), value(s, 1, "SWITCHES.VALUE")); });
}

}  // namespace

// The reading of a snapshot on one connection: the row counts first (a
// payroll too large for a snapshot reads nothing more), then the rows.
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

SqliteSettingsSnapshotReader::SqliteSettingsSnapshotReader(sqlite3* db) : db_(db) {}

SqliteSettingsSnapshotReader::~SqliteSettingsSnapshotReader() {
  for (sqlite3_stmt* s : {settings_count_, switches_count_, settings_, switches_, stored_settings_, stored_switches_})
    sqlite3_finalize(s);
}

bool SqliteSettingsSnapshotReader::prepared() {
  const std::pair<sqlite3_stmt**, const char*> statements[] = {{&settings_count_, settings_count_sql},
                                                               {&switches_count_, switches_count_sql},
                                                               {&settings_, settings_sql},
                                                               {&switches_, switches_sql},
                                                               {&stored_settings_, stored_settings_sql},
                                                               {&stored_switches_, stored_switches_sql}};
  for (const auto& [slot, sql] : statements)
    if (*slot == nullptr && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, slot, nullptr) != SQLITE_OK)
      return false;
  return true;
}

std::shared_ptr<const SettingsSnapshot> SqliteSettingsSnapshotReader::read() {
  if (!prepared() || !small_enough(settings_count_) || !small_enough(switches_count_)) return nullptr;
  auto snapshot = std::make_shared<SettingsSnapshot>();
  Reading reading = read_tables(*snapshot, stored_settings_, stored_switches_, true);
  if (reading == Reading::key_not_text) {
    snapshot = std::make_shared<SettingsSnapshot>();
    reading = read_tables(*snapshot, settings_, switches_, false);
  }
  if (reading != Reading::read) return nullptr;
  snapshot->seal();
  return snapshot;
}

std::shared_ptr<const SettingsSnapshot> read_sqlite_settings_snapshot(sqlite3* db) {
  return SqliteSettingsSnapshotReader(db).read();
}

}  // namespace outside
