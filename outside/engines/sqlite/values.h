// Reading typed values out of SQLite's loose columns: a column declared REAL
// may still hold text, so every value is checked for the kind it must be.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace outside {

// The text of a column (NULL: empty text; numbers: their text).  Throws
// std::invalid_argument naming `what` for a blob.
std::string column_text(sqlite3_stmt* stmt, int column, std::string_view what);
// The same text without a copy: it lives until the statement is stepped,
// reset or finalized.
std::string_view column_text_view(sqlite3_stmt* stmt, int column, std::string_view what);

// The real of a column (NULL: 0; text only when the whole text is a number).
// Throws std::invalid_argument naming `what` otherwise.
double column_real(sqlite3_stmt* stmt, int column, std::string_view what);

}  // namespace outside
