#include "host/store/postgres/loan_cursor.h"

#include "host/store/loan_row.h"
#include "host/store/postgres/row_reader.h"
#include "host/store/postgres/statement.h"

namespace host {

namespace {

// Rows fetched at a time: few round trips, little memory.
constexpr int batch_rows = 1000;

// The employee narrowing goes into the statement so that the key's index
// finds that employee's loans; LoanFilter::admits has the last word.
const std::string loans_sql = std::string("SELECT ") + loan_row_columns +
                              " FROM MSP LEFT JOIN CMP ON CMP.ID = MSP.CMP_ID "
                              "WHERE $1::text IS NULL OR MSP.EMPLEADO = $1::text "
                              "ORDER BY MSP.EMPLEADO COLLATE \"C\", MSP.N_PRESTAMO COLLATE \"C\"";

}  // namespace

PostgresLoanCursor::PostgresLoanCursor(PGconn* connection, const LoanFilter& filter, std::string name)
    : conn_(connection), filter_(filter), name_(std::move(name)) {
  PostgresParameters employee;
  employee.optional_text(filter.employee);
  exec_with_parameters(conn_, "DECLARE " + name_ + " NO SCROLL CURSOR FOR " + loans_sql, employee,
                       "reading the loans of MSP");
}

PostgresLoanCursor::~PostgresLoanCursor() {
  // In a transaction that has already failed the close fails too, and the
  // rollback closes the cursor anyway.
  outside::PostgresResult closed(PQexec(conn_, ("CLOSE " + name_).c_str()));
}

bool PostgresLoanCursor::next(LoanInput& loan) {
  for (;;) {
    if (!batch_ || row_ >= PQntuples(batch_.get())) {
      if (exhausted_) return false;
      batch_ =
          exec_statement(conn_, "FETCH " + std::to_string(batch_rows) + " FROM " + name_, "reading the loans of MSP");
      row_ = 0;
      exhausted_ = PQntuples(batch_.get()) < batch_rows;
      if (PQntuples(batch_.get()) == 0) return false;
    }
    read(loan);
    ++row_;
    if (filter_.admits(loan.employee)) return true;
  }
}

void PostgresLoanCursor::read(LoanInput& loan) {
  loan.problems.clear();
  PostgresRowReader row(batch_.get(), row_, loan.problems);
  read_loan_row(row, loan);
}

}  // namespace host
