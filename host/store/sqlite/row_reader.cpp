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

void SqliteRowReader::date_field(DateField& field, int column, std::string_view name) {
  field = 0;
  if (const auto value = text(column, name)) note(date_refusal(name, *value, field));
}

void SqliteRowReader::real_field(double& field, int column, std::string_view name) {
  field = 0;
  try {
    const double value = outside::column_real(row_, column, name);
    const std::string refusal = real_refusal(name, value);
    if (refusal.empty()) field = value;
    note(refusal);
  } catch (const std::invalid_argument& e) {
    note(e.what());
  }
}

void SqliteRowReader::int32_field(std::int32_t& field, int column, std::string_view name) {
  field = 0;
  if (sqlite3_column_type(row_, column) == SQLITE_INTEGER) {
    note(int32_refusal(name, static_cast<std::int64_t>(sqlite3_column_int64(row_, column)), field));
    return;
  }
  // A real, or text that reads as a number, must still be whole.
  try {
    note(int32_refusal(name, outside::column_real(row_, column, name), field));
  } catch (const std::invalid_argument& e) {
    note(e.what());
  }
}

}  // namespace host
