/*
 * Adds payroll rows inside one write transaction, opened by the constructor and ended by commit(),
 * or rolled back if the loader is destroyed first. For each row, row() points the shared Values at
 * the table's insert, the value calls bind its parameters in order, and insert() steps it. A row's
 * values must be complete before row() is called again.
 */
#include "host/store/sqlite/payroll_loader.h"

#include <stdexcept>
#include <string>

#include "outside/runtime/day_numbers.h"

namespace host {

SqlitePayrollLoader::SqlitePayrollLoader(sqlite3* db) : db_(db) {
  exec_sqlite(db_, "BEGIN IMMEDIATE");
  open_ = true;
  // The destructor does not run when the constructor throws, so the transaction has to be rolled
  // back here.
  try {
    for (std::size_t t = 0; t < table_count; ++t)
      inserts_[t] = prepare_sqlite(db_, insert_sql(static_cast<Table>(t), '?').c_str());
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

SqlitePayrollLoader::~SqlitePayrollLoader() {
  if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqlitePayrollLoader::Values::start(sqlite3_stmt* statement) {
  statement_ = statement;
  // Parameters count from 1 and are incremented before binding: the first value goes to 1.
  parameter_ = 0;
}

void SqlitePayrollLoader::Values::text(std::string_view value) { bind_sqlite_text(statement_, ++parameter_, value); }

void SqlitePayrollLoader::Values::real(double value) { sqlite3_bind_double(statement_, ++parameter_, value); }

void SqlitePayrollLoader::Values::integer(std::int32_t value) { sqlite3_bind_int(statement_, ++parameter_, value); }

// As ISO text (copied: the text is a temporary).
void SqlitePayrollLoader::Values::date(DateField value) {
  const std::int64_t day = runtime::day_number(value);
  if (day <= 0)
    sqlite3_bind_null(statement_, ++parameter_);
  else
    bind_sqlite_text(statement_, ++parameter_, runtime::iso_date(day));
}

void SqlitePayrollLoader::Values::iso_date(const std::optional<std::string>& value) {
  if (value)
    bind_sqlite_text(statement_, ++parameter_, *value);
  else
    sqlite3_bind_null(statement_, ++parameter_);
}

PayrollLoader::RowValues& SqlitePayrollLoader::row(Table table) {
  values_.start(inserts_[static_cast<std::size_t>(table)].get());
  return values_;
}

void SqlitePayrollLoader::insert(Table table) {
  sqlite3_stmt* s = inserts_[static_cast<std::size_t>(table)].get();
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  // A reset keeps the bindings; without this, a value left out would repeat the previous row's.
  sqlite3_clear_bindings(s);
  if (rc != SQLITE_DONE)
    throw StoreError(std::string("cannot add a row to ") + table_name(table) + ": " + sqlite3_errmsg(db_));
}

void SqlitePayrollLoader::commit() {
  for (SqliteStatement& s : inserts_) s.reset();
  // If this throws, open_ is still true and the destructor rolls back.
  exec_sqlite(db_, "COMMIT");
  open_ = false;
}

}  // namespace host
