/*
 * Checks what a result column really holds before a record field takes it; binary data in a text
 * column becomes a noted reason, not an exception.
 */
#include "host/store/sqlite/row_reader.h"

#include <stdexcept>

#include "outside/engines/sqlite/values.h"

namespace host {

std::optional<std::string> SqliteRowReader::text(int column, std::string_view name) {
  try {
    return outside::column_text(row_, column, name);
  } catch (const std::invalid_argument& e) {
    note(e.what());
    return std::nullopt;
  }
}

double SqliteRowReader::real(int column, std::string_view name) const {
  return outside::column_real(row_, column, name);
}

// Without the storage class check, sqlite3_column_int64 would quietly turn 2.5 into 2 and NULL
// into 0.
std::optional<std::int64_t> SqliteRowReader::whole_number(int column) const {
  if (sqlite3_column_type(row_, column) != SQLITE_INTEGER) return std::nullopt;
  return static_cast<std::int64_t>(sqlite3_column_int64(row_, column));
}

}  // namespace host
