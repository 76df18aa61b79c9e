// The PostgreSQL ledger floor: for every loan of MSP, the ledger statement
// the deduction module sends, to the byte, run as a plain query over one
// connection and its rows read, inside one read-only transaction that keeps
// one snapshot (as a liquidation's worker reads).  Only the queries are
// timed.
//
// usage: tarvos_bench_postgres_floor URI
// Prints "loans=N seconds=S" on standard output.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_payroll.h"
#include "host/store/postgres/connection.h"
#include "outside/engines/postgres/result.h"

namespace {

std::vector<bench::LoanKeys> read_loan_keys(PGconn* pg) {
  outside::PostgresResult result(PQexec(pg, "SELECT EMPLEADO, N_PRESTAMO FROM MSP ORDER BY EMPLEADO, N_PRESTAMO"));
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) throw std::runtime_error(PQerrorMessage(pg));
  std::vector<bench::LoanKeys> loans;
  for (int r = 0; r < PQntuples(result.get()); ++r)
    loans.push_back({PQgetvalue(result.get(), r, 0), PQgetvalue(result.get(), r, 1), {}, {}});
  return loans;
}

// Reads every row the statement gives, as the module's ledger sum does.
void run_ledger_statement(PGconn* pg, const std::string& sql) {
  outside::PostgresResult result(PQexec(pg, sql.c_str()));
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) throw std::runtime_error(PQerrorMessage(pg));
  for (int r = 0; r < PQntuples(result.get()); ++r)
    for (int c = 0; c < PQnfields(result.get()); ++c) static_cast<void>(PQgetvalue(result.get(), r, c));
}

}  // namespace

int main(int argc, char** argv) {
  return bench::program_main(argc, argv, 1, "URI", [argv] {
    host::PostgresConnection pg = host::open_postgres(argv[1]);
    host::exec_postgres(pg.get(), host::postgres_store_session_sql);
    host::exec_postgres(pg.get(), "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    const std::vector<bench::LoanKeys> loans = read_loan_keys(pg.get());
    std::vector<std::string> statements;
    statements.reserve(loans.size());
    for (const bench::LoanKeys& loan : loans) statements.push_back(bench::ledger_statement(loan));
    const double seconds = bench::seconds_of([&] {
      for (const std::string& sql : statements) run_ledger_statement(pg.get(), sql);
    });
    host::exec_postgres(pg.get(), "COMMIT");
    std::printf("loans=%zu seconds=%.3f\n", loans.size(), seconds);
    return 0;
  });
}
