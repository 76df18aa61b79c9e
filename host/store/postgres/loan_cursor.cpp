#include "host/store/postgres/loan_cursor.h"

#include "host/store/loan_row.h"
#include "host/store/postgres/row_reader.h"
#include "host/store/postgres/statement.h"

namespace host {

namespace {

// The employee narrowing goes into the statement so that the key's index
// finds that employee's loans; LoanFilter::admits has the last word.
const std::string loans_sql = std::string("SELECT ") + loan_row_columns +
                              " FROM MSP LEFT JOIN CMP ON CMP.ID = MSP.CMP_ID "
                              "WHERE $1::text IS NULL OR MSP.EMPLEADO = $1::text "
                              "ORDER BY MSP.EMPLEADO COLLATE \"C\", MSP.N_PRESTAMO COLLATE \"C\"";

PostgresParameters employee_of(const LoanFilter& filter) {
  PostgresParameters employee;
  employee.optional_text(filter.employee);
  return employee;
}

}  // namespace

PostgresLoanCursor::PostgresLoanCursor(PGconn* connection, const LoanFilter& filter, std::string name,
                                       bool fetches_ahead)
    : filter_(filter),
      cursor_(connection, std::move(name), loans_sql, employee_of(filter), "reading the loans of MSP", fetches_ahead) {}

bool PostgresLoanCursor::next(LoanInput& loan) {
  while (cursor_.next()) {
    loan.problems.clear();
    PostgresRowReader row(cursor_.rows(), cursor_.row(), loan.problems);
    read_loan_row(row, loan);
    if (filter_.admits(loan.employee)) return true;
  }
  return false;
}

}  // namespace host
