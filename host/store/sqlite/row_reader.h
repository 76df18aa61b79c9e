// Reads the columns of one SQLite result row into record fields
// (host/store/field_reader.h).  SQLite's columns are loose (a REAL column may
// hold text, an INTEGER column a fraction), so every value is checked for
// the kind its field needs.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/store/field_reader.h"

namespace host {

class SqliteRowReader : public FieldReader<SqliteRowReader> {
 public:
  SqliteRowReader(sqlite3_stmt* row, std::vector<std::string>& problems) : FieldReader(problems), row_(row) {}

  bool is_null(int column) const { return sqlite3_column_type(row_, column) == SQLITE_NULL; }

  // The column's text (NULL: empty text); nothing, with the reason added,
  // when it holds binary data.
  std::optional<std::string> text(int column, std::string_view name);
  double real(int column, std::string_view name) const;
  std::optional<std::int64_t> whole_number(int column) const;

 private:
  sqlite3_stmt* row_;
};

}  // namespace host
