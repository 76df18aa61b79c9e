/*
 * Runs one prepared SELECT over the loans: the constructor binds the optional employee, and next()
 * steps until the filter admits a row, leaving it in the caller's LoanInput.
 */
#include "host/store/sqlite/loan_cursor.h"

#include "host/store/loan_row.h"
#include "host/store/sqlite/row_reader.h"
#include "outside/engines/sqlite/errors.h"

namespace host {

namespace {

// The employee narrowing goes into the statement so that the key's index
// finds that employee's loans; LoanFilter::admits has the last word.
const std::string loans_sql = std::string("SELECT ") + loan_row_columns +
                              " FROM MSP LEFT JOIN CMP ON CMP.ID = MSP.CMP_ID "
                              "WHERE ?1 IS NULL OR MSP.EMPLEADO = ?1 "
                              "ORDER BY MSP.EMPLEADO, MSP.N_PRESTAMO";

}  // namespace

// `filter` is kept by reference and must outlive the cursor. Without an employee, ?1 stays
// unbound, which SQLite reads as NULL, so the WHERE clause lets every loan through.
SqliteLoanCursor::SqliteLoanCursor(sqlite3* db, const LoanFilter& filter)
    : db_(db), filter_(filter), rows_(prepare_sqlite(db, loans_sql.c_str())) {
  if (filter.employee)
    sqlite3_bind_text(rows_.get(), 1, filter.employee->data(), static_cast<int>(filter.employee->size()),
                      SQLITE_TRANSIENT);
}

bool SqliteLoanCursor::next(LoanInput& loan) {
  for (;;) {
    const int rc = sqlite3_step(rows_.get());
    if (rc == SQLITE_DONE) return false;
    if (rc != SQLITE_ROW) throw StoreError("reading the loans of MSP: " + outside::sqlite_failure(db_));
    read(loan);
    if (filter_.admits(loan.employee)) return true;
  }
}

void SqliteLoanCursor::read(LoanInput& loan) {
  // The same LoanInput may come back for row after row, rejected ones included; their problems
  // must not pass to this loan.
  loan.problems.clear();
  SqliteRowReader row(rows_.get(), loan.problems);
  read_loan_row(row, loan);
}

}  // namespace host
