// Inserting a case's rows into one of the world's tables with as few
// statement steps as it can: one INSERT of many VALUES rows costs the engine
// little more than an INSERT of one, and a case brings a handful of rows for
// every table.  The statement for each number of rows is prepared the first
// time that number comes and kept.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "host/store/sqlite/connection.h"

namespace host {

class ManyRowInsert {
 public:
  // `head` is the INSERT up to its VALUES; every row has `columns` values;
  // `table` names the rows in the message of a row the table refuses.
  ManyRowInsert(sqlite3* db, std::string head, int columns, std::string table);

  // Inserts rows 0 to count - 1 in their order; bind_row(statement,
  // first_parameter, row) binds one row's values from that parameter on.
  // Throws CaseError with the table's name and the engine's message when the
  // table refuses a row; whatever rows stay go with the next load's delete.
  template <typename BindRow>
  void insert(std::size_t count, BindRow bind_row) {
    for (std::size_t first = 0; first < count; first += most_rows_a_statement) {
      const std::size_t rows = std::min(count - first, most_rows_a_statement);
      sqlite3_stmt* s = statement_for(rows);
      for (std::size_t r = 0; r < rows; ++r) bind_row(s, static_cast<int>(r) * columns_ + 1, first + r);
      step(s);
    }
  }

 private:
  // Bounds the statements kept; a case with more rows takes several steps.
  static constexpr std::size_t most_rows_a_statement = 16;

  sqlite3_stmt* statement_for(std::size_t rows);
  void step(sqlite3_stmt* s);

  sqlite3* db_;
  std::string head_;
  int columns_;
  std::string table_;
  std::vector<SqliteStatement> by_rows_;  // index: rows - 1
};

}  // namespace host
