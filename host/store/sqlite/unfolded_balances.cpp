#include "host/store/sqlite/unfolded_balances.h"

#include <stdexcept>
#include <string_view>

#include "host/store/sqlite/connection.h"

namespace host {

namespace {

// A row is left out when the look-up by its folded keys through the
// table's key finds it: both keys are texts equal, byte for byte, to their
// folding.  A key of another storage class (a number, a blob) is folded as
// text by the look-up but compared as itself by the key, so it is read.
// A NULL key folds to NULL and matches nothing.
constexpr const char* unfolded_rows_sql =
    "SELECT rowid, upper(rtrim(CONCEPT)), upper(rtrim(N_PRESTAMO)) FROM BALANCES "
    "WHERE CONCEPT IS NOT NULL AND N_PRESTAMO IS NOT NULL AND NOT ("
    "typeof(CONCEPT) = 'text' AND typeof(N_PRESTAMO) = 'text' "
    "AND CONCEPT = upper(rtrim(CONCEPT)) COLLATE BINARY AND N_PRESTAMO = upper(rtrim(N_PRESTAMO)) COLLATE BINARY)";

std::string_view text_of(sqlite3_stmt* s, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(s, column))};
}

}  // namespace

std::shared_ptr<const outside::UnfoldedBalanceKeys> read_sqlite_unfolded_balances(sqlite3* db,
                                                                                  std::size_t budget_bytes) {
  const SqliteStatement rows = prepare_sqlite(db, unfolded_rows_sql);
  auto keys = std::make_shared<outside::UnfoldedBalanceKeys>(budget_bytes);
  int rc;
  while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW)
    if (!keys->add(text_of(rows.get(), 1), text_of(rows.get(), 2), sqlite3_column_int64(rows.get(), 0))) return nullptr;
  if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
  keys->seal();
  return keys;
}

}  // namespace host
