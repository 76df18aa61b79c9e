// Reads the columns of one PostgreSQL result row into record fields
// (host/store/field_reader.h).  Every value arrives as the text the server
// wrote: dates as YYYY-MM-DD (the session's DateStyle is ISO), reals with
// round-trip digits (the session's extra_float_digits is 3).
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/store/field_reader.h"
#include "outside/engines/postgres/values.h"

namespace host {

class PostgresRowReader : public FieldReader<PostgresRowReader> {
 public:
  PostgresRowReader(const PGresult* result, int row, std::vector<std::string>& problems)
      : FieldReader(problems), result_(result), row_(row) {}

  bool is_null(int column) const { return PQgetisnull(result_, row_, column) != 0; }
  // The column's text (NULL: empty text); every text can be read.
  std::optional<std::string> text(int column, std::string_view) const {
    return outside::field_text(result_, row_, column);
  }
  double real(int column, std::string_view name) const { return outside::field_real(result_, row_, column, name); }
  std::optional<std::int64_t> whole_number(int column) const;

 private:
  const PGresult* result_;
  int row_;
};

}  // namespace host
