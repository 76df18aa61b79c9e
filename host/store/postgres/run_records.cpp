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

void insert(PGconn* connection, const RunRecord& r) {
  if (!table_exists(connection)) exec_statement(connection, create_sql, "creating the table TARVOS_RUNS");
  PostgresParameters p;
  p.text(r.run_at);
  p.text(r.os_user);
  p.text(r.period_id);
  p.text(r.payroll_type_id);
  p.optional_text(r.employee);
  p.optional_text(r.shard);
  for (const std::int64_t count : {r.loans, r.loans_with_rows, r.rows_written, r.threads})
    p.text(std::to_string(count));
  p.text(r.totals);
  p.text(r.version);
  exec_with_parameters(connection, insert_sql, p, "writing TARVOS_RUNS");
}

std::int64_t count_at(const PGresult* rows, int row, int column) {
  const std::string text = outside::field_text(rows, row, column);
  return text.empty() ? 0 : std::stoll(text);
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
  const auto optional_text = [r](int row, int column) -> std::optional<std::string> {
    if (PQgetisnull(r, row, column)) return std::nullopt;
    return outside::field_text(r, row, column);
  };
  std::vector<RunRecord> records;
  for (int i = 0, n = PQntuples(r); i < n; ++i) {
    RunRecord& record = records.emplace_back();
    record.run_at = outside::field_text(r, i, 0);
    record.os_user = outside::field_text(r, i, 1);
    record.period_id = outside::field_text(r, i, 2);
    record.payroll_type_id = outside::field_text(r, i, 3);
    record.employee = optional_text(i, 4);
    record.shard = optional_text(i, 5);
    record.loans = count_at(r, i, 6);
    record.loans_with_rows = count_at(r, i, 7);
    record.rows_written = count_at(r, i, 8);
    record.threads = count_at(r, i, 9);
    record.totals = outside::field_text(r, i, 10);
    record.version = outside::field_text(r, i, 11);
  }
  return records;
}

}  // namespace host
