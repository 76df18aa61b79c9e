// The PostgreSQL writer: ROWS TAB_N rows of one period written in one
// transaction, its commit included, in a schema of its own made with
// tarvos's tables (dropped at the end), four ways in turn:
//   insert    500-row multi-row INSERTs through one prepared statement, the
//             amounts as binary float8 (the writer's way for a TAB_N that
//             does not take COPY, and its only way before);
//   copy-500  one binary COPY ... FROM STDIN every 500 rows
//             (host/store/postgres/tab_n_copy.h);
//   copy-all  every row in one binary COPY;
//   writer    the liquidation's own writer (host/store/postgres/liquidation.h):
//             the delete of the scope's rows, the rows, the commit.
// The table is emptied before each (not timed); each way runs ROUNDS times.
//
// usage: tarvos_bench_postgres_writer URI [ROWS [ROUNDS]]
// Prints "WAY rows=N best=S s median=S s: NS ns/row" a way.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/store/postgres/connection.h"
#include "host/store/postgres/liquidation.h"
#include "host/store/postgres/schema.h"
#include "host/store/postgres/statement.h"
#include "host/store/postgres/tab_n_copy.h"
#include "outside/engines/lock_wait.h"
#include "outside/engines/postgres/result.h"

namespace {

constexpr int batch_rows = 500;
const char* const period_id = "2026-12";
const char* const payroll_type_id = "Q";

struct Row {
  std::string employee;
  std::string loan;
  int seq;
  std::string concept_code;
  double amount;
};

// Two rows a loan, an employee a loan, amounts of full precision.
std::vector<Row> make_rows(int count) {
  std::vector<Row> rows;
  rows.reserve(count);
  char code[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(code, sizeof code, "E%07d", i / 2);
    const std::string employee = code;
    std::snprintf(code, sizeof code, "P%07d", i / 2);
    rows.push_back({employee, code, i % 2 + 1, i % 2 ? "INT" : "CAP", (i + 1) * 1234.5678 / 7.0});
  }
  return rows;
}

host::ResultRow result_row(const Row& r) { return {r.employee, r.loan, r.seq, r.concept_code, r.amount}; }

std::string insert_sql(int rows) {
  std::string sql = "INSERT INTO TAB_N (CPR_ID, TNM_ID, EMPLEADO, N_PRESTAMO, SEQ, CPTO, VALOR) VALUES ";
  for (int r = 0; r < rows; ++r) {
    sql += r ? ", (" : "(";
    for (int c = 1; c <= 7; ++c) sql += (c > 1 ? ", $" : "$") + std::to_string(r * 7 + c);
    sql += ")";
  }
  return sql;
}

void by_inserts(PGconn* pg, const std::vector<Row>& rows) {
  host::exec_postgres(pg, "BEGIN");
  host::PostgresParameters batch;
  int held = 0;
  bool prepared = false;
  const auto send = [&] {
    if (held < batch_rows) {
      host::exec_with_parameters(pg, insert_sql(held), batch, "writing TAB_N");
      return;
    }
    if (!prepared) {
      outside::PostgresResult done(
          PQprepare(pg, "bench_insert", insert_sql(batch_rows).c_str(), batch.count(), batch.types()));
      if (PQresultStatus(done.get()) != PGRES_COMMAND_OK) throw std::runtime_error(PQerrorMessage(pg));
      prepared = true;
    }
    const host::PostgresParameters::Arrays a = batch.arrays();
    outside::PostgresResult result(
        PQexecPrepared(pg, "bench_insert", batch.count(), a.values.data(), a.lengths.data(), a.formats.data(), 0));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) throw std::runtime_error(PQerrorMessage(pg));
  };
  for (const Row& r : rows) {
    batch.text(period_id);
    batch.text(payroll_type_id);
    batch.text(r.employee);
    batch.text(r.loan);
    batch.integer(r.seq);
    batch.text(r.concept_code);
    batch.real(r.amount);
    if (++held == batch_rows) {
      send();
      batch.clear();
      held = 0;
    }
  }
  if (held > 0) send();
  host::exec_postgres(pg, prepared ? "DEALLOCATE bench_insert; COMMIT" : "COMMIT");
}

void by_copy(PGconn* pg, const std::vector<Row>& rows, int rows_a_copy) {
  host::exec_postgres(pg, "BEGIN");
  const std::optional<host::TabNCopyShape> shape = host::tab_n_copy_shape(pg);
  if (!shape) throw std::runtime_error("TAB_N does not take COPY");
  host::TabNCopyBatch batch(*shape);
  for (const Row& r : rows) {
    batch.add(period_id, payroll_type_id, result_row(r), r.amount);
    if (batch.rows() == rows_a_copy) batch.send(pg, "writing TAB_N");
  }
  if (batch.rows() > 0) batch.send(pg, "writing TAB_N");
  host::exec_postgres(pg, "COMMIT");
}

void by_writer(PGconn* pg, const std::vector<Row>& rows) {
  host::PostgresLiquidation liquidation(pg, host::RunScope{period_id, payroll_type_id, {}},
                                        std::chrono::milliseconds(outside::database_lock_wait_ms), {}, false);
  liquidation.delete_scope_rows();
  for (const Row& r : rows) liquidation.insert_row(result_row(r));
  liquidation.commit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s URI [ROWS [ROUNDS]]\n", argv[0]);
    return 2;
  }
  try {
    const int count = argc > 2 ? std::stoi(argv[2]) : 200000;
    const int rounds = argc > 3 ? std::stoi(argv[3]) : 3;
    host::PostgresConnection pg = host::open_postgres(argv[1]);
    host::exec_postgres(pg.get(), host::postgres_store_session_sql);
    host::exec_postgres(pg.get(),
                        "DROP SCHEMA IF EXISTS tarvos_bench_writer CASCADE; CREATE SCHEMA tarvos_bench_writer; "
                        "SET search_path = tarvos_bench_writer");
    host::exec_postgres(pg.get(), host::postgres_schema);
    const std::vector<Row> rows = make_rows(count);
    struct Way {
      const char* name;
      std::function<void()> write;
      std::vector<double> seconds;
    };
    std::vector<Way> ways = {{"insert", [&] { by_inserts(pg.get(), rows); }, {}},
                             {"copy-500", [&] { by_copy(pg.get(), rows, batch_rows); }, {}},
                             {"copy-all", [&] { by_copy(pg.get(), rows, count); }, {}},
                             {"writer", [&] { by_writer(pg.get(), rows); }, {}}};
    for (int round = 0; round < rounds; ++round)
      for (Way& way : ways) {
        for (const char* sql : {"TRUNCATE TAB_N", "VACUUM ANALYZE TAB_N", "CHECKPOINT"})
          host::exec_postgres(pg.get(), sql);
        const auto start = std::chrono::steady_clock::now();
        way.write();
        way.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
    for (Way& way : ways) {
      std::sort(way.seconds.begin(), way.seconds.end());
      const double best = way.seconds.front();
      std::printf("%s rows=%d best=%.3f s median=%.3f s: %.0f ns/row\n", way.name, count, best,
                  way.seconds[way.seconds.size() / 2], best * 1e9 / count);
    }
    host::exec_postgres(pg.get(), "RESET search_path; DROP SCHEMA tarvos_bench_writer CASCADE");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
}
