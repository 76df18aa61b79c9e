#include "outside/engines/postgres/values.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "outside/runtime/quoted_text.h"

namespace outside {

std::string field_text(const PGresult* result, int row, int column) {
  if (PQgetisnull(result, row, column)) return {};
  return std::string(PQgetvalue(result, row, column), static_cast<std::size_t>(PQgetlength(result, row, column)));
}

double field_real(const PGresult* result, int row, int column, std::string_view what) {
  if (PQgetisnull(result, row, column)) return 0;
  const std::string text = field_text(result, row, column);
  // from_chars reads the exact nearest double, whatever the C locale's
  // decimal point, and spells Infinity as the server does.
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range)
    throw std::invalid_argument(std::string(what) + ": " + quoted_text(text) + " lies beyond the range of a real");
  if (error != std::errc{} || end != text.data() + text.size() || text.empty())
    throw std::invalid_argument(std::string(what) + ": holds the text " + quoted_text(text) + ", not a number");
  if (std::isnan(value)) throw std::invalid_argument(std::string(what) + ": holds NaN, not a number");
  // SQLite keeps a zero without its sign; an amount read from PostgreSQL is
  // made the same, so that both engines hand the run the same bits.
  return value == 0 ? 0.0 : value;
}

std::int64_t tid_place(std::string_view tid) {
  std::uint32_t block = 0;
  std::uint16_t offset = 0;
  const char* end = tid.data() + tid.size();
  const char* at = tid.data();
  const auto refuse = [&] {
    throw std::invalid_argument("a row's place " + quoted_text(std::string(tid)) + " is not a ctid");
  };
  if (at == end || *at++ != '(') refuse();
  auto read = std::from_chars(at, end, block);
  if (read.ec != std::errc{} || read.ptr == end || *read.ptr != ',') refuse();
  read = std::from_chars(read.ptr + 1, end, offset);
  if (read.ec != std::errc{} || read.ptr + 1 != end || *read.ptr != ')') refuse();
  return static_cast<std::int64_t>(block) << 16 | offset;
}

std::string tid_text(std::int64_t place) {
  return "(" + std::to_string(place >> 16) + "," + std::to_string(place & 0xffff) + ")";
}

void append_array_element(std::string& array, std::string_view text) {
  array += array.size() == 1 ? "\"" : ",\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') array += '\\';
    array += c;
  }
  array += '"';
}

}  // namespace outside
