#include "host/store/postgres/unfolded_balances.h"

#include <string_view>

#include "host/store/postgres/statement.h"
#include "outside/engines/postgres/values.h"

namespace host {

namespace {

// A row is left out when the look-up by its folded keys through the
// table's key finds it: each key's text equals, byte for byte, its folding
// as the look-up folds it (a char(n) key reads without its trailing
// blanks, and the key compares so too).  A NULL key folds to NULL and
// matches nothing.
constexpr const char* unfolded_rows_sql =
    R"(SELECT ctid, upper(rtrim(CONCEPT, ' ') COLLATE "C"), upper(rtrim(N_PRESTAMO, ' ') COLLATE "C") )"
    R"(FROM BALANCES WHERE CONCEPT IS NOT NULL AND N_PRESTAMO IS NOT NULL AND ()"
    R"(CONCEPT::text COLLATE "C" <> upper(rtrim(CONCEPT, ' ') COLLATE "C") )"
    R"(OR N_PRESTAMO::text COLLATE "C" <> upper(rtrim(N_PRESTAMO, ' ') COLLATE "C")))";

constexpr const char* cursor_name = "tarvos_unfolded_balances";
constexpr int batch_rows = 10000;

std::string_view value_of(const PGresult* rows, int row, int column) {
  return {PQgetvalue(rows, row, column), static_cast<std::size_t>(PQgetlength(rows, row, column))};
}

}  // namespace

std::shared_ptr<const outside::UnfoldedBalanceKeys> read_postgres_unfolded_balances(PGconn* connection,
                                                                                    std::size_t budget_bytes,
                                                                                    const std::string& doing) {
  exec_statement(connection, std::string("DECLARE ") + cursor_name + " NO SCROLL CURSOR FOR " + unfolded_rows_sql,
                 doing);
  auto keys = std::make_shared<outside::UnfoldedBalanceKeys>(budget_bytes);
  const std::string fetch = "FETCH " + std::to_string(batch_rows) + " FROM " + cursor_name;
  bool fits = true;
  for (int fetched = batch_rows; fits && fetched == batch_rows;) {
    const outside::PostgresResult rows = exec_statement(connection, fetch, doing);
    fetched = PQntuples(rows.get());
    for (int i = 0; fits && i < fetched; ++i)
      fits = keys->add(value_of(rows.get(), i, 1), value_of(rows.get(), i, 2),
                       outside::tid_place(value_of(rows.get(), i, 0)));
  }
  exec_statement(connection, std::string("CLOSE ") + cursor_name, doing);
  if (!fits) return nullptr;
  keys->seal();
  return keys;
}

}  // namespace host
