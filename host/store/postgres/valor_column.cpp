#include "host/store/postgres/valor_column.h"

#include <string>

#include "host/store/payroll_store.h"
#include "host/store/postgres/statement.h"
#include "outside/engines/postgres/values.h"

namespace host {

namespace {

// VALOR's type and each type under it, the declared one first and the one
// no domain stands over last: its name as the catalog writes it, its OID
// and its type modifier (a domain's precision and scale are its base's).
constexpr const char* valor_types_sql = R"(
WITH RECURSIVE under(depth, type, typmod) AS (
  SELECT 0, a.atttypid, a.atttypmod FROM pg_attribute a
  WHERE a.attrelid = to_regclass('TAB_N') AND a.attname = 'valor' AND a.attnum > 0 AND NOT a.attisdropped
  UNION ALL
  SELECT u.depth + 1, t.typbasetype, t.typtypmod FROM under u JOIN pg_type t ON t.oid = u.type
  WHERE t.typtype = 'd' AND u.depth < 100)
SELECT format_type(type, typmod), type::int8, typmod FROM under ORDER BY depth)";

// The OIDs of the server's catalog: int8, int2, int4, float4, float8,
// money and numeric.
constexpr long long int8_type = 20, int2_type = 21, int4_type = 23, float4_type = 700, float8_type = 701,
                    money_type = 790, numeric_type = 1700;

ValorColumn::Holds holds_of(long long type, long long typmod) {
  switch (type) {
    case float8_type: return ValorColumn::Holds::every_double;
    case numeric_type: return typmod < 0 ? ValorColumn::Holds::every_decimal : ValorColumn::Holds::rounded_amounts;
    case float4_type:
    case int2_type:
    case int4_type:
    case int8_type:
    case money_type: return ValorColumn::Holds::rounded_amounts;
    default: return ValorColumn::Holds::what_the_cast_gives;
  }
}

}  // namespace

std::optional<ValorColumn> tab_n_valor_column(PGconn* connection) {
  const outside::PostgresResult types = exec_statement(connection, valor_types_sql, "reading the type of TAB_N.VALOR");
  const int count = PQntuples(types.get());
  if (count == 0) return std::nullopt;
  ValorColumn column;
  column.type = outside::field_text(types.get(), 0, 0);
  const int base = count - 1;
  column.holds = holds_of(std::stoll(outside::field_text(types.get(), base, 1)),
                          std::stoll(outside::field_text(types.get(), base, 2)));
  if (base > 0) column.type += " (a domain over " + outside::field_text(types.get(), base, 0) + ")";
  return column;
}

void check_tab_n_valor_column(PGconn* connection) {
  const std::optional<ValorColumn> column = tab_n_valor_column(connection);
  if (!column || column->holds != ValorColumn::Holds::rounded_amounts) return;
  throw StoreError("TAB_N.VALOR is " + column->type +
                   ", which cannot hold every amount to the bit; make it double precision");
}

}  // namespace host
