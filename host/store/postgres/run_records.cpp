#include "host/store/postgres/run_records.h"

#include <string>

#include "host/store/payroll_store.h"
#include "host/store/postgres/statement.h"
#include "outside/engines/postgres/values.h"

namespace host {

namespace {

// Hosts of one payroll's shards may meet a missing table at the same
// moment; the advisory lock (held to the end of the liquidation's
// transaction) lets one create it and the others find it made.
constexpr const char* create_sql =
    "SET LOCAL client_min_messages = warning; "
    "SELECT pg_advisory_xact_lock(7318804512907566122); "
    R"(CREATE TABLE IF NOT EXISTS TARVOS_RUNS (RUN_AT text COLLATE "C" NOT NULL, OS_USER text COLLATE "C", )"
    R"(CPR_ID text COLLATE "C", TNM_ID text COLLATE "C", EMPLEADO text COLLATE "C", SHARD text COLLATE "C", )"
    "LOANS bigint, LOANS_WITH_ROWS bigint, ROWS_WRITTEN bigint, THREADS bigint, "
    R"(TOTALS text COLLATE "C", VERSION text COLLATE "C"))";

// The counts travel as text and are read by the server as bigint.
constexpr const char* insert_sql =
    "INSERT INTO TARVOS_RUNS (RUN_AT, OS_USER, CPR_ID, TNM_ID, EMPLEADO, SHARD, LOANS, LOANS_WITH_ROWS, "
    "ROWS_WRITTEN, THREADS, TOTALS, VERSION) VALUES ($1, $2, $3, $4, $5, $6, $7::text::bigint, "
    "$8::text::bigint, $9::text::bigint, $10::text::bigint, $11, $12)";

// Of the runs of one second, in the order they were recorded (the number of
// the transaction that added each).
constexpr const char* select_sql =
    "SELECT RUN_AT, OS_USER, CPR_ID, TNM_ID, EMPLEADO, SHARD, LOANS, LOANS_WITH_ROWS, ROWS_WRITTEN, THREADS, "
    "TOTALS, VERSION FROM TARVOS_RUNS ORDER BY RUN_AT, xmin::text::bigint, ctid";

bool table_exists(PGconn* connection) {
  const auto found =
      exec_statement(connection, "SELECT to_regclass('TARVOS_RUNS') IS NOT NULL", "looking for the table TARVOS_RUNS");
  return outside::field_text(found.get(), 0, 0) == "t";
}

void add_parameter(PostgresParameters& p, const std::string& text) { p.text(text); }
void add_parameter(PostgresParameters& p, const std::optional<std::string>& text) { p.optional_text(text); }
// The counts travel as text (insert_sql).
void add_parameter(PostgresParameters& p, std::int64_t count) { p.text(std::to_string(count)); }

void insert(PGconn* connection, const RunRecord& r) {
  if (!table_exists(connection)) exec_statement(connection, create_sql, "creating the table TARVOS_RUNS");
  PostgresParameters p;
  for_each_run_record_field(r, [&p](const auto& field) { add_parameter(p, field); });
  exec_with_parameters(connection, insert_sql, p, "writing TARVOS_RUNS");
}

void read_field(const PGresult* rows, int row, int column, std::string& text) {
  text = outside::field_text(rows, row, column);
}
void read_field(const PGresult* rows, int row, int column, std::optional<std::string>& text) {
  if (PQgetisnull(rows, row, column))
    text = std::nullopt;
  else
    text = outside::field_text(rows, row, column);
}
void read_field(const PGresult* rows, int row, int column, std::int64_t& count) {
  const std::string text = outside::field_text(rows, row, column);
  count = text.empty() ? 0 : std::stoll(text);
}

}  // namespace

std::string add_postgres_run_record(PGconn* connection, const RunRecord& record) {
  exec_statement(connection, "SAVEPOINT tarvos_run_record", "recording the run in TARVOS_RUNS");
  try {
    insert(connection, record);
  } catch (const StoreError& e) {
    exec_statement(connection, "ROLLBACK TO SAVEPOINT tarvos_run_record", "recording the run in TARVOS_RUNS");
    return e.what();
  }
  exec_statement(connection, "RELEASE SAVEPOINT tarvos_run_record", "recording the run in TARVOS_RUNS");
  return {};
}

std::optional<std::vector<RunRecord>> read_postgres_run_records(PGconn* connection) {
  if (!table_exists(connection)) return std::nullopt;
  const outside::PostgresResult rows = exec_statement(connection, select_sql, "reading TARVOS_RUNS");
  const PGresult* r = rows.get();
  std::vector<RunRecord> records;
  for (int i = 0, n = PQntuples(r); i < n; ++i) {
    int column = 0;
    for_each_run_record_field(records.emplace_back(), [&](auto& field) { read_field(r, i, column++, field); });
  }
  return records;
}

}  // namespace host
