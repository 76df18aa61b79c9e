#include "host/store/postgres/row_reader.h"

#include <charconv>

namespace host {

std::optional<std::int64_t> PostgresRowReader::whole_number(int column) const {
  if (is_null(column)) return 0;
  const std::string value = outside::field_text(result_, row_, column);
  std::int64_t whole = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), whole);
  if (error == std::errc{} && end == value.data() + value.size()) return whole;
  // A column of reals (or numeric) is read as a real.
  return std::nullopt;
}

}  // namespace host
