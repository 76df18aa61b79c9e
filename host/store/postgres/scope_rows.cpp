#include "host/store/postgres/scope_rows.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "host/store/postgres/cursor.h"
#include "outside/engines/postgres/values.h"

namespace host {

namespace {

// The employees of the period's rows, with how many rows each holds.
constexpr const char* rows_by_employee_sql =
    "SELECT EMPLEADO, count(*) FROM TAB_N WHERE CPR_ID = $1 AND TNM_ID = $2 GROUP BY EMPLEADO";

// The scope's rows, narrowed as the loans are ($1: the employee of
// --employee, $2: the codes of a shard's employees; each NULL when not
// narrowed), VALOR as the double it reads back as.
constexpr const char* scope_rows_sql =
    "SELECT EMPLEADO, N_PRESTAMO, SEQ, CPTO, VALOR::float8 FROM TAB_N WHERE CPR_ID = $3 AND TNM_ID = $4 "
    "AND ($1::text IS NULL OR EMPLEADO = $1::text) "
    "AND ($2::text[] IS NULL OR (EMPLEADO::text COLLATE \"C\") = ANY ($2::text[]))";

std::optional<std::string_view> field(const PGresult* rows, int row, int column) {
  if (PQgetisnull(rows, row, column)) return std::nullopt;
  return std::string_view(PQgetvalue(rows, row, column), static_cast<std::size_t>(PQgetlength(rows, row, column)));
}

// A field's text read whole as a number of type T; none when it is not one.
template <typename T>
std::optional<T> number(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  T value{};
  const char* end = text->data() + text->size();
  const std::from_chars_result read = std::from_chars(text->data(), end, value);
  if (read.ec != std::errc{} || read.ptr != end) return std::nullopt;
  return value;
}

}  // namespace

std::int64_t postgres_scope_rows_left(PGconn* connection, const RunScope& scope) {
  PostgresParameters keys;
  keys.text(scope.period_id);
  keys.text(scope.payroll_type_id);
  const outside::PostgresResult employees =
      exec_with_parameters(connection, rows_by_employee_sql, keys, "counting the previous rows of TAB_N");
  std::int64_t left = 0;
  for (int i = 0, n = PQntuples(employees.get()); i < n; ++i)
    if (scope.filter.admits(outside::field_text(employees.get(), i, 0)))
      left += std::stoll(outside::field_text(employees.get(), i, 1));
  return left;
}

ScopeRowsDigest read_postgres_scope_rows(PGconn* connection, const RunScope& scope, const PostgresParameters& narrowing,
                                         ScopeRowsDigest digest) {
  PostgresParameters parameters = narrowing;
  parameters.text(scope.period_id);
  parameters.text(scope.payroll_type_id);
  PostgresCursor rows(connection, "tarvos_scope_rows", scope_rows_sql, parameters, "reading back the rows of TAB_N",
                      true);
  while (rows.next()) {
    const PGresult* batch = rows.rows();
    const int at = rows.row();
    const std::optional<std::string_view> employee = field(batch, at, 0);
    if (!scope.filter.admits_all() && !scope.filter.admits(employee.value_or(""))) continue;
    digest.add(employee, field(batch, at, 1), number<std::int64_t>(field(batch, at, 2)), field(batch, at, 3),
               number<double>(field(batch, at, 4)));
  }
  return digest;
}

}  // namespace host
