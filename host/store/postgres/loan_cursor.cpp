#include "host/store/postgres/loan_cursor.h"

#include "host/store/loan_row.h"
#include "host/store/postgres/row_reader.h"
#include "host/store/postgres/statement.h"
#include "outside/engines/postgres/values.h"

namespace host {

namespace {

// The employee narrowing goes into the statement so that the key's index
// finds that employee's loans, and so does a shard's ($2: the codes of its
// employees, or NULL), so that only its loans cross the link; a row without
// an employee comes whatever the shard.  LoanFilter::admits has the last
// word.
const std::string loans_sql = std::string("SELECT ") + loan_row_columns +
                              " FROM MSP LEFT JOIN CMP ON CMP.ID = MSP.CMP_ID "
                              "WHERE ($1::text IS NULL OR MSP.EMPLEADO = $1::text) AND ($2::text[] IS NULL "
                              "OR MSP.EMPLEADO IS NULL OR (MSP.EMPLEADO::text COLLATE \"C\") = ANY ($2::text[])) "
                              "ORDER BY MSP.EMPLEADO COLLATE \"C\", MSP.N_PRESTAMO COLLATE \"C\"";

// Every employee code of MSP as its text, once each by its bytes: a shard
// admits a loan by the code's text with trailing blanks left out, and
// EMPLEADO::text gives that text (a char(n) code without its padding).
constexpr const char* employees_sql =
    "SELECT DISTINCT MSP.EMPLEADO::text COLLATE \"C\" FROM MSP WHERE ($1::text IS NULL "
    "OR MSP.EMPLEADO = $1::text) AND MSP.EMPLEADO IS NOT NULL";

}  // namespace

PostgresParameters postgres_loan_narrowing(PGconn* connection, const LoanFilter& filter) {
  PostgresParameters parameters;
  parameters.optional_text(filter.employee);
  if (!filter.shard) {
    parameters.null();
    return parameters;
  }
  const outside::PostgresResult codes =
      exec_with_parameters(connection, employees_sql, parameters, "reading the employees of MSP");
  std::vector<std::string> admitted;
  for (int i = 0, n = PQntuples(codes.get()); i < n; ++i) {
    std::string code = outside::field_text(codes.get(), i, 0);
    if (filter.shard->admits(code)) admitted.push_back(std::move(code));
  }
  parameters.text_array(admitted);
  return parameters;
}

PostgresLoanCursor::PostgresLoanCursor(PGconn* connection, const LoanFilter& filter,
                                       const PostgresParameters& narrowing, std::string name, bool fetches_ahead)
    : filter_(filter),
      cursor_(connection, std::move(name), loans_sql, narrowing, "reading the loans of MSP", fetches_ahead) {}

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
