// The writer floor of a SQLite liquidation: the TAB_N rows of one period and
// payroll type, as a run left them, taken out and inserted again alone,
// through one prepared single-row statement in one transaction.  Only the
// insert and its commit are timed.
//
// usage: tarvos_bench_writer_floor DB PERIOD PAYROLL_TYPE   (DB is changed:
// give it a copy)
// Prints "rows=N seconds=S" on standard output.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "host/store/sqlite/connection.h"

namespace {

// What differs from row to row; the period and payroll type are the same for the whole set and
// travel beside it as arguments.
struct TabNRow {
  std::string employee;
  std::string loan;
  int seq = 0;
  std::string concept_code;
  double amount = 0;
};

// Copies the text at once, because SQLite's pointer does not outlast the next step of the
// statement. NULL reads as an empty string.
std::string text_column(sqlite3_stmt* s, int i) {
  const unsigned char* text = sqlite3_column_text(s, i);
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

// Rowid order lets insert_rows put the rows back in the order the table held them. No match gives
// an empty vector.
std::vector<TabNRow> read_rows(sqlite3* db, const std::string& period, const std::string& payroll_type) {
  host::SqliteStatement s = host::prepare_sqlite(
      db, "SELECT EMPLEADO, N_PRESTAMO, SEQ, CPTO, VALOR FROM TAB_N WHERE CPR_ID = ?1 AND TNM_ID = ?2 ORDER BY rowid");
  host::bind_sqlite_text(s.get(), 1, period);
  host::bind_sqlite_text(s.get(), 2, payroll_type);
  std::vector<TabNRow> rows;
  while (sqlite3_step(s.get()) == SQLITE_ROW)
    rows.push_back({text_column(s.get(), 0), text_column(s.get(), 1), sqlite3_column_int(s.get(), 2),
                    text_column(s.get(), 3), sqlite3_column_double(s.get(), 4)});
  return rows;
}

void delete_rows(sqlite3* db, const std::string& period, const std::string& payroll_type) {
  host::SqliteStatement s = host::prepare_sqlite(db, "DELETE FROM TAB_N WHERE CPR_ID = ?1 AND TNM_ID = ?2");
  host::bind_sqlite_text(s.get(), 1, period);
  host::bind_sqlite_text(s.get(), 2, payroll_type);
  // A DELETE returns no rows, so one step runs it whole; SQLITE_DONE also comes back when nothing
  // matched.
  if (sqlite3_step(s.get()) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

void insert_rows(sqlite3* db, const std::string& period, const std::string& payroll_type,
                 const std::vector<TabNRow>& rows) {
  // One transaction around the loop means one commit for the whole set instead of one per row.
  host::exec_sqlite(db, "BEGIN IMMEDIATE");
  host::SqliteStatement s = host::prepare_sqlite(
      db,
      "INSERT INTO TAB_N (CPR_ID, TNM_ID, EMPLEADO, N_PRESTAMO, SEQ, CPTO, VALOR) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  // Bindings survive sqlite3_reset, so parameters 1 and 2 are set once and serve every row; the
  // loop rebinds only 3 to 7.
  host::bind_sqlite_text(s.get(), 1, period);
  host::bind_sqlite_text(s.get(), 2, payroll_type);
  for (const TabNRow& row : rows) {
    // SQLITE_STATIC makes SQLite keep the pointer without copying, which holds because `rows`
    // outlives the loop and is not changed in it.
    sqlite3_bind_text(s.get(), 3, row.employee.data(), static_cast<int>(row.employee.size()), SQLITE_STATIC);
    sqlite3_bind_text(s.get(), 4, row.loan.data(), static_cast<int>(row.loan.size()), SQLITE_STATIC);
    sqlite3_bind_int(s.get(), 5, row.seq);
    sqlite3_bind_text(s.get(), 6, row.concept_code.data(), static_cast<int>(row.concept_code.size()), SQLITE_STATIC);
    sqlite3_bind_double(s.get(), 7, row.amount);
    if (sqlite3_step(s.get()) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    // Without the reset, the next row's binds would be refused, as the statement would still count
    // as running.
    sqlite3_reset(s.get());
  }
  host::exec_sqlite(db, "COMMIT");
}

}  // namespace

int main(int argc, char** argv) {
  return bench::program_main(argc, argv, 3, "DB PERIOD PAYROLL_TYPE", [argv] {
    host::SqliteConnection db = host::open_sqlite(argv[1], SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    // Taking the write lock before the read keeps another writer from changing the rows between
    // read_rows and delete_rows.
    host::exec_sqlite(db.get(), "BEGIN IMMEDIATE");
    const std::vector<TabNRow> rows = read_rows(db.get(), argv[2], argv[3]);
    delete_rows(db.get(), argv[2], argv[3]);
    // Commits the removal before the clock starts, so its cost stays out of the figure. If the
    // insert then fails, the rows remain deleted.
    host::exec_sqlite(db.get(), "COMMIT");
    // With no rows the DELETE removed nothing, so the database keeps its content; the 2 becomes
    // the exit status through program_main.
    if (rows.empty()) {
      std::fprintf(stderr, "%s holds no TAB_N rows of %s, %s: liquidate it first\n", argv[1], argv[2], argv[3]);
      return 2;
    }
    const double seconds = bench::seconds_of([&] { insert_rows(db.get(), argv[2], argv[3], rows); });
    std::printf("rows=%zu seconds=%.3f\n", rows.size(), seconds);
    return 0;
  });
}
