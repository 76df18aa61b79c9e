/*
 * Opens the benchmarks' reading connection, lists the loans through it and turns a loan's keys
 * into the text of its ledger query. The codes stay as the database gives them until
 * ledger_statement passes them through FNSQLFMT.
 */
#include "bench/bench_payroll.h"

#include "outside/functions.h"

namespace bench {

namespace {

std::string column(sqlite3_stmt* s, int i) {
  const unsigned char* text = sqlite3_column_text(s, i);
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

}  // namespace

host::SqliteConnection open_reader(const std::string& path) {
  host::SqliteConnection db = host::open_sqlite(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
  // BEGIN alone is deferred in SQLite; the SELECT is the first read, and it is what fixes the
  // snapshot later queries see.
  host::exec_sqlite(db.get(), "BEGIN; SELECT count(*) FROM sqlite_schema;");
  return db;
}

std::vector<LoanKeys> read_loan_keys(sqlite3* db) {
  // The LEFT JOIN keeps a loan without a matching CMP row; its NULL concept codes become empty
  // strings in column.
  host::SqliteStatement s = host::prepare_sqlite(
      db,
      "SELECT MSP.EMPLEADO, MSP.N_PRESTAMO, CMP.CPTO_K, CMP.CPTO_I FROM MSP LEFT JOIN CMP ON CMP.ID = MSP.CMP_ID "
      "ORDER BY MSP.EMPLEADO, MSP.N_PRESTAMO");
  std::vector<LoanKeys> loans;
  while (sqlite3_step(s.get()) == SQLITE_ROW)
    loans.push_back({column(s.get(), 0), column(s.get(), 1), column(s.get(), 2), column(s.get(), 3)});
  return loans;
}

// Built as run/ledger_payments_sum.cpp builds it.
std::string ledger_statement(const LoanKeys& loan) {
  std::string sql = "Select * from LIB  WHERE  LIB.EMPLEADO = ";
  sql += functions::FNSQLFMT(loan.employee);
  sql += " AND ";
  sql += " LIB.N_PRESTAMO = ";
  sql += functions::FNSQLFMT(loan.loan);
  sql += " ORDER BY LIB.FECHA";
  return sql;
}

}  // namespace bench
