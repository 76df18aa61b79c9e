/*
 * Counts or digests the TAB_N rows of one run's scope: a period, a payroll type and the employees
 * tarvos_loan_in_scope accepts. Both go through scope_statement, so they share one condition and
 * differ only in the columns they select. Preparing the statement fails on a connection where that
 * function is not registered.
 */
#include "host/store/sqlite/scope_rows.h"

#include <optional>
#include <string>
#include <string_view>

#include "host/store/sqlite/connection.h"
#include "outside/engines/sqlite/errors.h"

namespace host {

namespace {

constexpr const char* scope_condition =
    " FROM TAB_N WHERE CPR_ID = ?1 AND TNM_ID = ?2 AND tarvos_loan_in_scope(EMPLEADO)";

SqliteStatement scope_statement(sqlite3* db, const RunScope& scope, const std::string& columns, const char* doing) {
  const std::string sql = "SELECT " + columns + scope_condition;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
    throw StoreError(std::string(doing) + ": " + outside::sqlite_failure(db));
  SqliteStatement s(raw);
  bind_sqlite_text(s.get(), 1, scope.period_id);
  bind_sqlite_text(s.get(), 2, scope.payroll_type_id);
  return s;
}

// The view points into SQLite's own memory and is good only until the statement is next stepped or
// finalized, so it must be used up within the row.
std::optional<std::string_view> code(sqlite3_stmt* s, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  if (text == nullptr) return std::nullopt;
  return std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
}

// SEQ as the whole number it holds; VALOR as the real it holds (an integer
// is a real stored without its fraction, as SQLite stores a whole real in a
// column of numeric or integer affinity); text, binary data or NULL as none.
std::optional<std::int64_t> whole_number(sqlite3_stmt* s, int column) {
  if (sqlite3_column_type(s, column) != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_column_int64(s, column);
}

std::optional<double> real(sqlite3_stmt* s, int column) {
  const int type = sqlite3_column_type(s, column);
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_column_double(s, column);
}

}  // namespace

std::int64_t sqlite_scope_rows_left(sqlite3* db, const RunScope& scope) {
  constexpr const char* doing = "counting the previous rows of TAB_N";
  SqliteStatement s = scope_statement(db, scope, "count(*)", doing);
  // count(*) gives a row even when nothing matches, so any other outcome is a failure, not a zero.
  if (sqlite3_step(s.get()) != SQLITE_ROW) throw StoreError(std::string(doing) + ": " + outside::sqlite_failure(db));
  return sqlite3_column_int64(s.get(), 0);
}

ScopeRowsDigest read_sqlite_scope_rows(sqlite3* db, const RunScope& scope, ScopeRowsDigest digest) {
  constexpr const char* doing = "reading back the rows of TAB_N";
  SqliteStatement s = scope_statement(db, scope, "EMPLEADO, N_PRESTAMO, SEQ, CPTO, VALOR", doing);
  // The query has no ORDER BY, so the digest is given the rows in whatever order SQLite finds
  // them. An error midway throws, so no digest of part of the rows is returned.
  for (int rc; (rc = sqlite3_step(s.get())) != SQLITE_DONE;) {
    if (rc != SQLITE_ROW) throw StoreError(std::string(doing) + ": " + outside::sqlite_failure(db));
    digest.add(code(s.get(), 0), code(s.get(), 1), whole_number(s.get(), 2), code(s.get(), 3), real(s.get(), 4));
  }
  return digest;
}

}  // namespace host
