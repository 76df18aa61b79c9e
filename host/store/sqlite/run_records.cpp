/*
 * Appends the record of a run to TARVOS_RUNS and reads the table back. Both directions walk the
 * record with for_each_run_record_field, and the overloads of bind_field and read_field choose the
 * SQLite call by the field's type. The order of that walk must therefore match the column lists of
 * the insert and the select.
 */
#include "host/store/sqlite/run_records.h"

#include <stdexcept>

#include "host/store/payroll_store.h"
#include "host/store/sqlite/connection.h"
#include "outside/engines/sqlite/errors.h"

namespace host {

namespace {

// A table that already exists keeps its columns, so a column added here would be missing from
// older files and the insert naming it refused.
constexpr const char* create_sql =
    "CREATE TABLE IF NOT EXISTS TARVOS_RUNS ("
    "RUN_AT TEXT NOT NULL, OS_USER TEXT, CPR_ID TEXT, TNM_ID TEXT, EMPLEADO TEXT, SHARD TEXT, "
    "LOANS INTEGER, LOANS_WITH_ROWS INTEGER, ROWS_WRITTEN INTEGER, THREADS INTEGER, TOTALS TEXT, VERSION TEXT)";

constexpr const char* insert_sql =
    "INSERT INTO TARVOS_RUNS (RUN_AT, OS_USER, CPR_ID, TNM_ID, EMPLEADO, SHARD, LOANS, LOANS_WITH_ROWS, "
    "ROWS_WRITTEN, THREADS, TOTALS, VERSION) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";

// The rows in the order they were added: a clock set back must not reorder them.
constexpr const char* select_sql =
    "SELECT RUN_AT, OS_USER, CPR_ID, TNM_ID, EMPLEADO, SHARD, LOANS, LOANS_WITH_ROWS, ROWS_WRITTEN, THREADS, "
    "TOTALS, VERSION FROM TARVOS_RUNS ORDER BY rowid";

void bind_field(sqlite3_stmt* s, int index, const std::string& text) { bind_sqlite_text(s, index, text); }
// No value is stored as NULL, not as empty text, so that reading gives back the same difference.
void bind_field(sqlite3_stmt* s, int index, const std::optional<std::string>& text) {
  if (text)
    bind_sqlite_text(s, index, *text);
  else
    sqlite3_bind_null(s, index);
}
void bind_field(sqlite3_stmt* s, int index, std::int64_t count) { sqlite3_bind_int64(s, index, count); }

// The table is created first because the insert cannot be prepared without it.
void insert(sqlite3* db, const RunRecord& r) {
  exec_sqlite(db, create_sql);
  SqliteStatement s = prepare_sqlite(db, insert_sql);
  int index = 0;
  // Parameters count from 1, hence the increment before use; result columns count from 0.
  for_each_run_record_field(r, [&](const auto& field) { bind_field(s.get(), ++index, field); });
  if (sqlite3_step(s.get()) != SQLITE_DONE) throw std::runtime_error(outside::sqlite_failure(db));
}

std::optional<std::string> column_text(sqlite3_stmt* s, int column) {
  const unsigned char* text = sqlite3_column_text(s, column);
  if (text == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
}

void read_field(sqlite3_stmt* s, int column, std::string& text) { text = column_text(s, column).value_or(""); }
void read_field(sqlite3_stmt* s, int column, std::optional<std::string>& text) { text = column_text(s, column); }
void read_field(sqlite3_stmt* s, int column, std::int64_t& count) { count = sqlite3_column_int64(s, column); }

}  // namespace

std::string add_sqlite_run_record(sqlite3* db, const RunRecord& record) {
  // The savepoint confines a refusal to this record: the rows the open transaction already wrote
  // stay.
  exec_sqlite(db, "SAVEPOINT tarvos_run_record");
  try {
    insert(db, record);
  } catch (const std::runtime_error& e) {
    // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it.
    exec_sqlite(db, "ROLLBACK TO tarvos_run_record; RELEASE tarvos_run_record");
    return e.what();
  }
  exec_sqlite(db, "RELEASE tarvos_run_record");
  return {};
}

std::optional<std::vector<RunRecord>> read_sqlite_run_records(sqlite3* db) {
  SqliteStatement exists = prepare_sqlite(db, "SELECT 1 FROM pragma_table_info('TARVOS_RUNS')");
  // A missing table lists no columns and gives nothing, while an existing empty one gives an empty
  // vector.
  if (sqlite3_step(exists.get()) != SQLITE_ROW) return std::nullopt;
  SqliteStatement s;
  try {
    s = prepare_sqlite(db, select_sql);
  } catch (const std::runtime_error& e) {
    throw StoreError(std::string("reading TARVOS_RUNS: ") + e.what());
  }
  std::vector<RunRecord> records;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    int column = 0;
    for_each_run_record_field(records.emplace_back(), [&](auto& field) { read_field(s.get(), column++, field); });
  }
  // The loop also ends on an error, and a partial list must not pass for the whole.
  if (rc != SQLITE_DONE) throw StoreError("reading TARVOS_RUNS: " + outside::sqlite_failure(db));
  return records;
}

}  // namespace host
