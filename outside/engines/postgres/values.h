// Reading values out of PostgreSQL's text results.  Every column arrives as
// text whatever its type, so a real is read from the text the server wrote:
// the session asks for round-trip digits (extra_float_digits = 3), and the
// text is read back exactly, to the same double.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace outside {

// The text of a field (NULL: empty text).
std::string field_text(const PGresult* result, int row, int column);

// The real of a field (NULL: 0).  Throws std::invalid_argument naming `what`
// when the text is not a number, is NaN or lies beyond the range of a real.
double field_real(const PGresult* result, int row, int column, std::string_view what);

// A row's place in its table, its ctid "(block,offset)", as a number in the
// same order; and back.  std::invalid_argument for a text of another form.
std::int64_t tid_place(std::string_view tid);
std::string tid_text(std::int64_t place);

// Appends `text` to `array`, an array of texts being written as PostgreSQL
// reads one ("{" then each element, then "}"): quoted, its quotes and
// backslashes escaped.
void append_array_element(std::string& array, std::string_view text);

}  // namespace outside
