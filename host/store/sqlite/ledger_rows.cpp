/*
 * Runs a ledger statement handed over as text and collects its rows in memory. Columns are placed
 * once by their names, before the first step, and each row is then read through those places. A
 * statement that cannot be prepared gives nothing, while a failure during the reading throws
 * StoreError and drops the rows already read.
 */
#include "host/store/sqlite/ledger_rows.h"

#include <stdexcept>

#include "host/store/ledger_row_columns.h"
#include "host/store/payroll_store.h"
#include "host/store/sqlite/connection.h"
#include "outside/engines/sqlite/errors.h"
#include "outside/engines/sqlite/values.h"

namespace host {

std::optional<std::vector<LedgerRow>> read_sqlite_ledger_rows(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  // Text with only blanks or comments prepares without error but leaves `raw` null.
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK || raw == nullptr)
    return std::nullopt;
  const SqliteStatement s(raw);
  LedgerRowColumns columns;
  for (int i = 0, n = sqlite3_column_count(raw); i < n; ++i) columns.note(sqlite3_column_name(raw, i), i);
  const auto& at = columns.at;
  std::vector<LedgerRow> rows;
  try {
    for (int rc; (rc = sqlite3_step(raw)) != SQLITE_DONE;) {
      if (rc != SQLITE_ROW) throw StoreError("reading the ledger: " + outside::sqlite_failure(db));
      LedgerRow& row = rows.emplace_back();
      // A negative place means that the statement lacks the column: it reads as empty text, or as
      // 0 for an amount.
      const auto text = [&](int column, const char* what) {
        return column < 0 ? std::string() : outside::column_text(raw, column, what);
      };
      const auto real = [&](int column, const char* what) {
        return column < 0 ? 0.0 : outside::column_real(raw, column, what);
      };
      row.EMPLEADO = text(at[0], "LIB.EMPLEADO");
      row.N_Prestamo = text(at[1], "LIB.N_PRESTAMO");
      // The keys are read first because they are passed along with the date; a NULL or absent date
      // leaves FECHA as it was constructed.
      if (at[2] >= 0 && sqlite3_column_type(raw, at[2]) != SQLITE_NULL)
        row.FECHA = case_ledger_date(text(at[2], "LIB.FECHA"), row.EMPLEADO, row.N_Prestamo);
      row.Valor = real(at[3], "LIB.VALOR");
      row.Vlr_Desc = real(at[4], "LIB.VLR_DESC");
      row.Ref = text(at[5], "LIB.REF");
    }
  } catch (const std::invalid_argument& e) {
    throw StoreError(std::string("reading the ledger: ") + e.what());
  }
  return rows;
}

}  // namespace host
