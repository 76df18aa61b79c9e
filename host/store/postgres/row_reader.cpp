#include "host/store/postgres/row_reader.h"

#include <charconv>
#include <stdexcept>

namespace host {

void PostgresRowReader::date_field(DateField& field, int column, std::string_view name) {
  note(date_refusal(name, text(column), field));
}

void PostgresRowReader::real_field(double& field, int column, std::string_view name) {
  field = 0;
  try {
    const double value = outside::field_real(result_, row_, column, name);
    const std::string refusal = real_refusal(name, value);
    if (refusal.empty()) field = value;
    note(refusal);
  } catch (const std::invalid_argument& e) {
    note(e.what());
  }
}

void PostgresRowReader::int32_field(std::int32_t& field, int column, std::string_view name) {
  field = 0;
  if (is_null(column)) return;
  const std::string value = text(column);
  std::int64_t whole = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), whole);
  if (error == std::errc{} && end == value.data() + value.size()) {
    note(int32_refusal(name, whole, field));
    return;
  }
  // A column of reals (or numeric) must still hold a whole number.
  try {
    note(int32_refusal(name, outside::field_real(result_, row_, column, name), field));
  } catch (const std::invalid_argument& e) {
    note(e.what());
  }
}

}  // namespace host
