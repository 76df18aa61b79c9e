/*
 * Runs a ledger statement and copies its result, matched by column name, into LedgerRow values
 * held in memory. A statement that fails without server_failed blaming the server gives an empty
 * optional; a server failure or a value that cannot be converted throws StoreError, so the caller
 * gets no partial list.
 */
#include "host/store/postgres/ledger_rows.h"

#include <stdexcept>

#include "host/store/ledger_row_columns.h"
#include "host/store/payroll_store.h"
#include "host/store/postgres/statement.h"
#include "outside/engines/postgres/errors.h"
#include "outside/engines/postgres/values.h"

namespace host {

std::optional<std::vector<LedgerRow>> read_postgres_ledger_rows(PGconn* connection, const std::string& sql) {
  exec_statement(connection, "SET DateStyle = ISO, YMD", "reading the ledger");
  // The extended protocol runs one statement only, as the module's engine sends it.
  const outside::PostgresResult result(PQexecParams(connection, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
    if (outside::server_failed(connection, result.get()))
      throw StoreError("reading the ledger: " + outside::failure_text(connection, result.get()));
    return std::nullopt;
  }
  const PGresult* r = result.get();
  LedgerRowColumns columns;
  // Positions are noted by name, so the statement may select its columns in any order; a negative
  // entry in `at` stands for a column the result lacks, read below as empty text or 0.0.
  for (int i = 0, n = PQnfields(r); i < n; ++i) columns.note(PQfname(r, i), i);
  const auto& at = columns.at;
  std::vector<LedgerRow> rows;
  try {
    for (int i = 0, n = PQntuples(r); i < n; ++i) {
      LedgerRow& row = rows.emplace_back();
      const auto text = [&](int column) { return column < 0 ? std::string() : outside::field_text(r, i, column); };
      const auto real = [&](int column, const char* what) {
        return column < 0 ? 0.0 : outside::field_real(r, i, column, what);
      };
      row.EMPLEADO = text(at[0]);
      row.N_Prestamo = text(at[1]);
      // A missing or NULL date leaves FECHA as emplace_back made it; the two keys are filled first
      // because case_ledger_date takes them.
      if (at[2] >= 0 && !PQgetisnull(r, i, at[2]))
        row.FECHA = case_ledger_date(text(at[2]), row.EMPLEADO, row.N_Prestamo);
      row.Valor = real(at[3], "LIB.VALOR");
      row.Vlr_Desc = real(at[4], "LIB.VLR_DESC");
      row.Ref = text(at[5]);
    }
  } catch (const std::invalid_argument& e) {
    throw StoreError(std::string("reading the ledger: ") + e.what());
  }
  return rows;
}

}  // namespace host
