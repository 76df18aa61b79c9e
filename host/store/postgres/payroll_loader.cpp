#include "host/store/postgres/payroll_loader.h"

#include <string>

#include "outside/runtime/day_numbers.h"

namespace host {

PostgresPayrollLoader::PostgresPayrollLoader(PGconn* connection) : conn_(connection) {
  for (std::size_t t = 0; t < table_count; ++t) inserts_[t] = insert_sql(static_cast<Table>(t), '$');
  exec_statement(conn_, "BEGIN", "cannot fill the payroll");
  open_ = true;
}

PostgresPayrollLoader::~PostgresPayrollLoader() {
  if (open_ && PQstatus(conn_) == CONNECTION_OK) outside::PostgresResult(PQexec(conn_, "ROLLBACK"));
}

// As ISO text, which the server reads whatever its DateStyle.
void PostgresPayrollLoader::Values::date(DateField value) {
  const std::int64_t day = runtime::day_number(value);
  if (day <= 0)
    parameters.null();
  else
    parameters.iso_date(runtime::iso_date(day));
}

void PostgresPayrollLoader::Values::iso_date(const std::optional<std::string>& value) {
  if (value)
    parameters.iso_date(*value);
  else
    parameters.null();
}

PayrollLoader::RowValues& PostgresPayrollLoader::row(Table) {
  values_.parameters.clear();
  return values_;
}

void PostgresPayrollLoader::insert(Table table) {
  exec_with_parameters(conn_, inserts_[static_cast<std::size_t>(table)], values_.parameters,
                       std::string("cannot add a row to ") + table_name(table));
}

void PostgresPayrollLoader::commit() {
  const outside::PostgresResult result = exec_statement(conn_, "COMMIT", "cannot fill the payroll");
  open_ = false;
}

}  // namespace host
