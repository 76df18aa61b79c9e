#include "sqlite_settings_snapshot.h"

#include <stdexcept>
#include <string>

#include "sqlite_values.h"

namespace outside {

namespace {

struct Statement {
  sqlite3_stmt* s = nullptr;
  ~Statement() { sqlite3_finalize(s); }
};

// The keys folded by the engine itself, with the same expressions as the
// look-up statements, so that both agree to the byte; a NULL key matches
// nothing and is left out.
constexpr const char* settings_sql = "SELECT upper(rtrim(CONCEPT)), upper(rtrim(NAME)), VALUE FROM SETTINGS";
constexpr const char* switches_sql = "SELECT upper(rtrim(NAME)), VALUE FROM SWITCHES";

bool small_enough(sqlite3* db, const char* table) {
  const std::string sql = std::string("SELECT count(*) FROM ") + table;
  Statement count;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &count.s, nullptr) != SQLITE_OK) return false;
  return sqlite3_step(count.s) == SQLITE_ROW && sqlite3_column_int64(count.s, 0) <= most_rows_in_a_snapshot;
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

// Steps every row into `add`; false when the table could not be read.
template <typename Add>
bool read_rows(sqlite3* db, const char* sql, int keys, Add add) {
  Statement rows;
  if (sqlite3_prepare_v2(db, sql, -1, &rows.s, nullptr) != SQLITE_OK) return false;
  int rc;
  while ((rc = sqlite3_step(rows.s)) == SQLITE_ROW) {
    bool null_key = false;
    for (int k = 0; k < keys; ++k) null_key |= sqlite3_column_type(rows.s, k) == SQLITE_NULL;
    if (!null_key) add(rows.s);
  }
  return rc == SQLITE_DONE;
}

}  // namespace

std::shared_ptr<const SettingsSnapshot> read_sqlite_settings_snapshot(sqlite3* db) {
  if (!small_enough(db, "SETTINGS") || !small_enough(db, "SWITCHES")) return nullptr;
  auto snapshot = std::make_shared<SettingsSnapshot>();
  const bool read =
      read_rows(db, settings_sql, 2,
                [&](sqlite3_stmt* s) { snapshot->add_setting(key(s, 0), key(s, 1), value(s, 2, "SETTINGS.VALUE")); }) &&
      read_rows(db, switches_sql, 1,
                [&](sqlite3_stmt* s) { snapshot->add_switch(key(s, 0), value(s, 1, "SWITCHES.VALUE")); });
  if (!read) return nullptr;
  snapshot->seal();
  return snapshot;
}

}  // namespace outside
