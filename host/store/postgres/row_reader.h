// Reads the columns of one PostgreSQL result row into record fields, with
// the same checks and reasons as on SQLite (host/store/field_checks.h).  Every
// value arrives as the text the server wrote: dates as YYYY-MM-DD (the
// session's DateStyle is ISO), reals with round-trip digits (the session's
// extra_float_digits is 3).  A value that cannot go in is not stored and its
// reason is added to the row's problems, so that one pass lists everything
// wrong with a loan.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/store/field_checks.h"
#include "outside/engines/postgres/values.h"
#include "outside/records/field_kinds.h"

namespace host {

class PostgresRowReader {
 public:
  PostgresRowReader(const PGresult* result, int row, std::vector<std::string>& problems)
      : result_(result), row_(row), problems_(problems) {}

  bool is_null(int column) const { return PQgetisnull(result_, row_, column) != 0; }
  // The column's text (NULL: empty text).
  std::string text(int column) const { return outside::field_text(result_, row_, column); }
  std::string text_or_empty(int column, std::string_view) const { return text(column); }

  template <typename Field>
  void text_field(Field& field, int column, std::string_view name) {
    field = "";  // an empty text, never a null pointer
    note(text_refusal(name, text(column), field));
  }
  // A code the trace or a message shows (host/store/field_checks.h).
  template <typename Field>
  void code_field(Field& field, int column, std::string_view name) {
    field = "";  // an empty text, never a null pointer
    note(code_refusal(name, text(column), field));
  }
  // A key column, a code: its text exactly as stored, which also goes into `field`;
  // NULL is a problem (`null_reason`) and reads as empty text.
  template <typename Field>
  std::string key_field(Field& field, int column, std::string_view name, std::string_view null_reason) {
    field = "";  // an empty text, never a null pointer
    if (is_null(column)) {
      note(std::string(name) + " is NULL: " + std::string(null_reason));
      return {};
    }
    std::string value = text(column);
    note(code_refusal(name, value, field));
    return value;
  }
  void date_field(DateField& field, int column, std::string_view name);
  void real_field(double& field, int column, std::string_view name);
  void int32_field(std::int32_t& field, int column, std::string_view name);

 private:
  void note(std::string reason) {
    if (!reason.empty()) problems_.push_back(std::move(reason));
  }

  const PGresult* result_;
  int row_;
  std::vector<std::string>& problems_;
};

}  // namespace host
