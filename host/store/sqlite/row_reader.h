// Reads the columns of one SQLite result row into record fields.  SQLite's
// columns are loose (a REAL column may hold text, an INTEGER column a
// fraction), so every value is checked for the kind its field needs; a value
// that cannot go in is not stored and its reason is added to the row's
// problems instead of stopping the read, so that one pass lists everything
// wrong with a loan.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/store/field_checks.h"
#include "outside/records/field_kinds.h"

namespace host {

class SqliteRowReader {
 public:
  SqliteRowReader(sqlite3_stmt* row, std::vector<std::string>& problems) : row_(row), problems_(problems) {}

  bool is_null(int column) const { return sqlite3_column_type(row_, column) == SQLITE_NULL; }

  // The column's text (NULL: empty text); nothing, with the reason added,
  // when it holds binary data.
  std::optional<std::string> text(int column, std::string_view name);
  std::string text_or_empty(int column, std::string_view name) { return text(column, name).value_or(""); }

  template <typename Field>
  void text_field(Field& field, int column, std::string_view name) {
    field = "";
    if (const auto value = text(column, name)) note(text_refusal(name, *value, field));
  }
  // A code the trace or a message shows (host/store/field_checks.h).
  template <typename Field>
  void code_field(Field& field, int column, std::string_view name) {
    field = "";
    if (const auto value = text(column, name)) note(code_refusal(name, *value, field));
  }
  // A key column, a code: its text exactly as stored, which also goes into `field`;
  // NULL is a problem (`null_reason`) and reads as empty text.
  template <typename Field>
  std::string key_field(Field& field, int column, std::string_view name, std::string_view null_reason) {
    field = "";
    if (is_null(column)) {
      note(std::string(name) + " is NULL: " + std::string(null_reason));
      return {};
    }
    std::string value = text(column, name).value_or("");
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

  sqlite3_stmt* row_;
  std::vector<std::string>& problems_;
};

}  // namespace host
