/*
 * Builds and keeps the multi-row INSERT statements, one placeholder group a row, and steps them,
 * turning an engine refusal into a CaseError.
 */
#include "host/case/many_row_insert.h"

#include "host/case/case_file.h"

namespace host {

ManyRowInsert::ManyRowInsert(sqlite3* db, std::string head, int columns, std::string table)
    : db_(db), head_(std::move(head)), columns_(columns), table_(std::move(table)), by_rows_(most_rows_a_statement) {}

sqlite3_stmt* ManyRowInsert::statement_for(std::size_t rows) {
  SqliteStatement& slot = by_rows_[rows - 1];
  if (!slot) {
    std::string one_row = "(?";
    for (int c = 1; c < columns_; ++c) one_row += ", ?";
    one_row += ')';
    std::string sql = head_;
    // Two rows of three columns end the text with " (?, ?, ?), (?, ?, ?)".
    for (std::size_t r = 0; r < rows; ++r) sql += (r ? ", " : " ") + one_row;
    slot = prepare_sqlite(db_, sql.c_str());
  }
  return slot.get();
}

void ManyRowInsert::step(sqlite3_stmt* s) {
  const int rc = sqlite3_step(s);
  // Reset comes before the throw, so the kept statement can be bound again after a refusal.
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) throw CaseError(table_ + ": " + sqlite3_errmsg(db_));
}

}  // namespace host
