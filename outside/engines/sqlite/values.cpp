/*
 * Reads one column of the current SQLite row as text or as a real, going by the type of the stored
 * value and not by the column's declared type. The copying text reader is built on the view
 * reader, and the real reader uses the copy for values stored as text. A value of the wrong kind
 * ends in an exception that begins with the caller's own description.
 */
#include "outside/engines/sqlite/values.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "outside/runtime/quoted_text.h"

namespace outside {

namespace {
[[noreturn]] void refuse(std::string_view what, const std::string& why) {
  throw std::invalid_argument(std::string(what) + ": " + why);
}
}  // namespace

std::string column_text(sqlite3_stmt* stmt, int column, std::string_view what) {
  return std::string(column_text_view(stmt, column, what));
}

std::string_view column_text_view(sqlite3_stmt* stmt, int column, std::string_view what) {
  // The type is asked before sqlite3_column_text, which may convert the value and leave its type
  // undefined.
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL: return {};
    case SQLITE_BLOB: refuse(what, "holds binary data, not text");
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      // The byte count is asked after the text, so it measures the converted form.
      return std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    }
  }
}

double column_real(sqlite3_stmt* stmt, int column, std::string_view what) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL: return 0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT: {
      // Text a REAL column could not convert on insert: a number only when
      // the whole text is one (strtod), never a silent 0 for "abc".
      std::string text = column_text(stmt, column, what);
      char* end = nullptr;
      errno = 0;
      const double value = std::strtod(text.c_str(), &end);
      // strtod must stop at the very end: "12abc" stops after 2 of 5 bytes and is refused. Empty
      // text would pass that test, hence its own check.
      if (text.empty() || end != text.c_str() + text.size() || std::isnan(value))
        refuse(what, "holds the text " + quoted_text(text) + ", not a number");
      return value;
    }
    default: refuse(what, "holds binary data, not a number");
  }
}

}  // namespace outside
