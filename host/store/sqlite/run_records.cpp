/*
 * Writes a row for a run to TARVOS_RUNS and its skipped loans to TARVOS_RUN_SKIPS, and reads both
 * back. Either way the table is first asked which columns it has, and for_each_run_record_column
 * then walks the record, skipping the others. Writing nests two savepoints: the outer one covers
 * the whole record, the inner one only the change of layout, so that a table that cannot be
 * altered still takes what it has columns for. When SQLite refuses the record itself, the caller
 * gets a warning text instead of an exception.
 */
#include "host/store/sqlite/run_records.h"

#include <set>
#include <stdexcept>

#include "host/store/payroll_store.h"
#include "host/store/sqlite/connection.h"
#include "outside/engines/sqlite/errors.h"

namespace host {

namespace {

using Columns = std::set<std::string>;

// Leaves a table that is already there as it is, whatever its columns; complete_layout() adds
// those it lacks.
constexpr const char* create_sql =
    "CREATE TABLE IF NOT EXISTS TARVOS_RUNS ("
    "RUN_AT TEXT NOT NULL, OS_USER TEXT, CPR_ID TEXT, TNM_ID TEXT, EMPLEADO TEXT, SHARD TEXT, "
    "LOANS INTEGER, LOANS_WITH_ROWS INTEGER, ROWS_WRITTEN INTEGER, THREADS INTEGER, TOTALS TEXT, VERSION TEXT, "
    "RUN_ID TEXT, MODULE_PATH TEXT, MODULE_FILE TEXT, MODULE_RELEASE TEXT, MODULE_SHA256 TEXT, "
    "LOANS_SKIPPED INTEGER)";

// The key allows a loan once per run: a loan listed twice in a record fails the second insert, and
// the whole record is then rolled back.
constexpr const char* create_skips_sql =
    "CREATE TABLE IF NOT EXISTS TARVOS_RUN_SKIPS (RUN_ID TEXT NOT NULL, EMPLEADO TEXT NOT NULL, "
    "N_PRESTAMO TEXT NOT NULL, REASON TEXT, PRIMARY KEY (RUN_ID, EMPLEADO, N_PRESTAMO))";

constexpr const char* insert_skip_sql =
    "INSERT INTO TARVOS_RUN_SKIPS (RUN_ID, EMPLEADO, N_PRESTAMO, REASON) VALUES (?1, ?2, ?3, ?4)";

// The columns of `table`, upper-cased; none when there is no such table.
Columns columns_of(sqlite3* db, const char* table) {
  SqliteStatement s = prepare_sqlite(db, "SELECT upper(name) FROM pragma_table_info(?1)");
  bind_sqlite_text(s.get(), 1, table);
  Columns columns;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
    columns.emplace(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
  // Without this check a read that broke off would pass for a table with fewer columns.
  if (rc != SQLITE_DONE) throw std::runtime_error(outside::sqlite_failure(db));
  return columns;
}

// The overloads choose the SQL type from the field's C++ type. A field of a new type needs an
// overload here, in bind_field and in read_field.
const char* column_type(const std::string&) { return "TEXT"; }
const char* column_type(const std::optional<std::string>&) { return "TEXT"; }
const char* column_type(std::int64_t) { return "INTEGER"; }
const char* column_type(const std::optional<std::int64_t>&) { return "INTEGER"; }

// Adds the columns TARVOS_RUNS lacks and makes TARVOS_RUN_SKIPS, all or
// none of it; SQLite's message when it would not.
std::string complete_layout(sqlite3* db, const RunRecord& record) {
  const Columns present = columns_of(db, run_record_table);
  std::string sql;
  // A missing text column X adds "ALTER TABLE TARVOS_RUNS ADD COLUMN X TEXT; ". With none missing,
  // only the skips table's statement runs.
  for_each_run_record_column(record, [&](const char* name, const auto& field) {
    if (!present.contains(name))
      sql += std::string("ALTER TABLE TARVOS_RUNS ADD COLUMN ") + name + " " + column_type(field) + "; ";
  });
  exec_sqlite(db, "SAVEPOINT tarvos_run_layout");
  try {
    exec_sqlite(db, (sql + create_skips_sql).c_str());
  } catch (const std::runtime_error& e) {
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so it has to be released as
    // well.
    exec_sqlite(db, "ROLLBACK TO tarvos_run_layout; RELEASE tarvos_run_layout");
    return e.what();
  }
  exec_sqlite(db, "RELEASE tarvos_run_layout");
  return {};
}

void bind_field(sqlite3_stmt* s, int index, const std::string& text) { bind_sqlite_text(s, index, text); }
// An unknown value is stored as NULL, which read_field turns back into an empty optional.
void bind_field(sqlite3_stmt* s, int index, const std::optional<std::string>& text) {
  if (text)
    bind_sqlite_text(s, index, *text);
  else
    sqlite3_bind_null(s, index);
}
void bind_field(sqlite3_stmt* s, int index, std::int64_t count) { sqlite3_bind_int64(s, index, count); }
void bind_field(sqlite3_stmt* s, int index, const std::optional<std::int64_t>& count) {
  if (count)
    sqlite3_bind_int64(s, index, *count);
  else
    sqlite3_bind_null(s, index);
}

void step_to_done(sqlite3* db, sqlite3_stmt* s) {
  if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error(outside::sqlite_failure(db));
}

// The record in the columns the table has, and its skipped loans when the
// table can tell whose they are.
void insert(sqlite3* db, const RunRecord& r, const Columns& present) {
  // The two walks have to apply the same test in the same order, since values meet names by
  // position. With columns A, B and C and a table that lacks B, the names are "A, C", the values
  // "?, ?", and C is bound at 2.
  std::string names, values;
  for_each_run_record_column(r, [&](const char* name, const auto&) {
    if (!present.contains(name)) return;
    names += (names.empty() ? "" : ", ") + std::string(name);
    values += (values.empty() ? "?" : ", ?");
  });
  SqliteStatement s = prepare_sqlite(db, ("INSERT INTO TARVOS_RUNS (" + names + ") VALUES (" + values + ")").c_str());
  int index = 0;
  for_each_run_record_column(r, [&](const char* name, const auto& field) {
    if (present.contains(name)) bind_field(s.get(), ++index, field);
  });
  step_to_done(db, s.get());
  // The run's row stands even when its skips cannot be stored: the record has no run id, the table
  // lacks the column that ties them to it, or the skips table is missing because complete_layout()
  // was rolled back.
  if (!r.run_id || !present.contains(first_added_run_record_column) || columns_of(db, run_skips_table).empty()) return;
  SqliteStatement skip = prepare_sqlite(db, insert_skip_sql);
  for (const SkippedLoan& loan : r.skipped) {
    // SQLite refuses to bind to a statement that has been stepped and not reset.
    sqlite3_reset(skip.get());
    bind_sqlite_text(skip.get(), 1, *r.run_id);
    bind_sqlite_text(skip.get(), 2, loan.employee);
    bind_sqlite_text(skip.get(), 3, loan.loan);
    bind_sqlite_text(skip.get(), 4, loan.reason);
    step_to_done(db, skip.get());
  }
}

// The length is asked for after the text, so that it counts the bytes of the UTF-8 form returned,
// zero bytes included.
std::optional<std::string> column_text(sqlite3_stmt* s, int column) {
  const unsigned char* text = sqlite3_column_text(s, column);
  if (text == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
}

void read_field(sqlite3_stmt* s, int column, std::string& text) { text = column_text(s, column).value_or(""); }
void read_field(sqlite3_stmt* s, int column, std::optional<std::string>& text) { text = column_text(s, column); }
void read_field(sqlite3_stmt* s, int column, std::int64_t& count) { count = sqlite3_column_int64(s, column); }
// The type is checked first because sqlite3_column_int64 gives 0 for NULL, and an unknown count
// would read as a count of zero.
void read_field(sqlite3_stmt* s, int column, std::optional<std::int64_t>& count) {
  if (sqlite3_column_type(s, column) == SQLITE_NULL)
    count = std::nullopt;
  else
    count = sqlite3_column_int64(s, column);
}

SqliteStatement prepare_reading(sqlite3* db, const std::string& sql, const std::optional<RunsOfPeriod>& of) {
  SqliteStatement s;
  try {
    s = prepare_sqlite(db, sql.c_str());
  } catch (const std::runtime_error& e) {
    throw StoreError(std::string("reading TARVOS_RUNS: ") + e.what());
  }
  if (of) {
    bind_sqlite_text(s.get(), 1, of->period_id);
    bind_sqlite_text(s.get(), 2, of->payroll_type_id);
    // The query of the skips has no ?3; only that of the runs is limited.
    if (sql.find("?3") != std::string::npos) sqlite3_bind_int(s.get(), 3, of->most);
  }
  return s;
}

// Steps `s` through its rows, handing each to `row`.
template <typename Row>
void read_rows(sqlite3* db, sqlite3_stmt* s, Row row) {
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) row();
  if (rc != SQLITE_DONE) throw StoreError("reading TARVOS_RUNS: " + outside::sqlite_failure(db));
}

// Each loan is paired with its run's id for attach_skipped_loans. The subquery has no limit, so
// with `of` the pairs may name runs that `most` kept out of the records.
std::vector<std::pair<std::string, SkippedLoan>> read_skips(sqlite3* db, const std::optional<RunsOfPeriod>& of) {
  std::string sql = "SELECT RUN_ID, EMPLEADO, N_PRESTAMO, REASON FROM TARVOS_RUN_SKIPS ";
  if (of) sql += "WHERE RUN_ID IN (SELECT RUN_ID FROM TARVOS_RUNS WHERE CPR_ID = ?1 AND TNM_ID = ?2) ";
  SqliteStatement s = prepare_reading(db, sql + "ORDER BY RUN_ID, EMPLEADO, N_PRESTAMO", of);
  std::vector<std::pair<std::string, SkippedLoan>> skips;
  read_rows(db, s.get(), [&] {
    auto& [run_id, loan] = skips.emplace_back();
    read_field(s.get(), 0, run_id);
    read_field(s.get(), 1, loan.employee);
    read_field(s.get(), 2, loan.loan);
    read_field(s.get(), 3, loan.reason);
  });
  return skips;
}

}  // namespace

std::string add_sqlite_run_record(sqlite3* db, const RunRecord& record) {
  exec_sqlite(db, "SAVEPOINT tarvos_run_record");
  std::string in_part;
  try {
    exec_sqlite(db, create_sql);
    in_part = complete_layout(db, record);
    // The columns are read again here: they include those just added, or only the old ones if the
    // change of layout was undone.
    insert(db, record, columns_of(db, run_record_table));
  } catch (const std::runtime_error& e) {
    exec_sqlite(db, "ROLLBACK TO tarvos_run_record; RELEASE tarvos_run_record");
    return run_not_recorded(e.what());
  }
  // Inside an open transaction this only folds the changes into it; they last once that
  // transaction commits.
  exec_sqlite(db, "RELEASE tarvos_run_record");
  return in_part.empty() ? in_part : run_recorded_in_part(in_part);
}

std::optional<std::vector<RunRecord>> read_sqlite_run_records(sqlite3* db, const std::optional<RunsOfPeriod>& of) {
  Columns present;
  try {
    present = columns_of(db, run_record_table);
  } catch (const std::runtime_error& e) {
    throw StoreError(std::string("reading TARVOS_RUNS: ") + e.what());
  }
  // A table has at least one column, so an empty set means there is no table. A table without
  // matching runs gives an empty vector instead.
  if (present.empty()) return std::nullopt;
  std::string names;
  const RunRecord layout;
  for_each_run_record_column(layout, [&](const char* name, const auto&) {
    if (present.contains(name)) names += (names.empty() ? "" : ", ") + std::string(name);
  });
  // The rows in the order they were added: a clock set back must not reorder
  // them.  Of a period's runs of one second, the one recorded last first.
  const std::string order =
      of ? " WHERE CPR_ID = ?1 AND TNM_ID = ?2 ORDER BY RUN_AT DESC, rowid DESC LIMIT ?3" : " ORDER BY rowid";
  SqliteStatement s = prepare_reading(db, "SELECT " + names + " FROM TARVOS_RUNS" + order, of);
  std::vector<RunRecord> records;
  read_rows(db, s.get(), [&] {
    // Moves on only for columns in the SELECT, so it keeps step with `names`; a field without a
    // column keeps the value a new RunRecord has.
    int column = 0;
    for_each_run_record_column(records.emplace_back(), [&](const char* name, auto& field) {
      if (present.contains(name)) read_field(s.get(), column++, field);
    });
  });
  if (present.contains(first_added_run_record_column) && !columns_of(db, run_skips_table).empty())
    attach_skipped_loans(records, read_skips(db, of));
  return records;
}

}  // namespace host
