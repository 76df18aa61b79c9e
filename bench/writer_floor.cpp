// The floor under a liquidation's writer: the TAB_N rows a run left for a
// period and payroll type, inserted again alone through one prepared
// single-row statement in one transaction, as nothing but the inserts of
// the run.  The rows are read into memory first (in rowid order, the order
// the run wrote them) and deleted inside the transaction, as the run deletes
// the scope's previous rows; the time covers the inserts and the commit.
// The database ends with the same rows.
//
// usage: tarvos_bench_writer_floor DB PERIOD PAYROLL_TYPE
// prints: writer_floor rows=R loans=L seconds=S ns_per_loan=N
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "host/store/sqlite/connection.h"

namespace {

struct Row {
  std::string employee;
  std::string loan;
  int seq;
  std::string concept_code;
  double amount;
};

std::string text_of(sqlite3_stmt* s, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
}

std::vector<Row> scope_rows(sqlite3* db, const std::string& period, const std::string& payroll_type) {
  host::SqliteStatement s = host::prepare_sqlite(
      db, "SELECT EMPLEADO, N_PRESTAMO, SEQ, CPTO, VALOR FROM TAB_N WHERE CPR_ID = ?1 AND TNM_ID = ?2 ORDER BY rowid");
  host::bind_sqlite_text(s.get(), 1, period);
  host::bind_sqlite_text(s.get(), 2, payroll_type);
  std::vector<Row> rows;
  while (sqlite3_step(s.get()) == SQLITE_ROW)
    rows.push_back({text_of(s.get(), 0), text_of(s.get(), 1), sqlite3_column_int(s.get(), 2), text_of(s.get(), 3),
                    sqlite3_column_double(s.get(), 4)});
  return rows;
}

long long loans_of(sqlite3* db) {
  host::SqliteStatement s = host::prepare_sqlite(db, "SELECT count(*) FROM MSP");
  sqlite3_step(s.get());
  return sqlite3_column_int64(s.get(), 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s DB PERIOD PAYROLL_TYPE\n", argv[0]);
    return 2;
  }
  const std::string period = argv[2];
  const std::string payroll_type = argv[3];
  try {
    host::SqliteConnection db = host::open_sqlite(argv[1], SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    const std::vector<Row> rows = scope_rows(db.get(), period, payroll_type);
    const long long loans = loans_of(db.get());
    if (rows.empty() || loans == 0) {
      std::fprintf(stderr, "%s holds no TAB_N rows of that scope: liquidate it first\n", argv[1]);
      return 2;
    }
    host::exec_sqlite(db.get(), "BEGIN IMMEDIATE");
    {
      host::SqliteStatement clear =
          host::prepare_sqlite(db.get(), "DELETE FROM TAB_N WHERE CPR_ID = ?1 AND TNM_ID = ?2");
      host::bind_sqlite_text(clear.get(), 1, period);
      host::bind_sqlite_text(clear.get(), 2, payroll_type);
      if (sqlite3_step(clear.get()) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.get()));
    }
    const auto start = std::chrono::steady_clock::now();
    host::SqliteStatement insert = host::prepare_sqlite(db.get(),
                                                        "INSERT INTO TAB_N (CPR_ID, TNM_ID, EMPLEADO, N_PRESTAMO, SEQ, "
                                                        "CPTO, VALOR) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    host::bind_sqlite_text(insert.get(), 1, period);
    host::bind_sqlite_text(insert.get(), 2, payroll_type);
    for (const Row& row : rows) {
      sqlite3_bind_text(insert.get(), 3, row.employee.data(), static_cast<int>(row.employee.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert.get(), 4, row.loan.data(), static_cast<int>(row.loan.size()), SQLITE_STATIC);
      sqlite3_bind_int(insert.get(), 5, row.seq);
      sqlite3_bind_text(insert.get(), 6, row.concept_code.data(), static_cast<int>(row.concept_code.size()),
                        SQLITE_STATIC);
      sqlite3_bind_double(insert.get(), 7, row.amount);
      if (sqlite3_step(insert.get()) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.get()));
      sqlite3_reset(insert.get());
    }
    insert.reset();
    host::exec_sqlite(db.get(), "COMMIT");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("writer_floor rows=%zu loans=%lld seconds=%.3f ns_per_loan=%.0f\n", rows.size(), loans, seconds,
                seconds * 1e9 / static_cast<double>(loans));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
