/*
 * Reads the results of one payroll from a SQLite file over a connection that cannot write. The
 * constructor opens the file and begins a transaction that stays open until the destructor rolls
 * it back, so the look-ups, counts and cursors in between see one snapshot. The rows of TAB_N are
 * not gathered in memory: results() hands out a cursor that owns its statement and steps it on
 * demand. SQLite cannot finish closing a connection that has a live statement, so a cursor has to
 * go before its reader.
 */
#include "host/store/sqlite/result_reader.h"

#include <filesystem>

#include "host/store/field_checks.h"
#include "host/store/sqlite/connection.h"
#include "host/store/sqlite/row_reader.h"
#include "host/store/sqlite/run_records.h"
#include "outside/engines/sqlite/errors.h"
#include "outside/engines/sqlite/values.h"

namespace host {

namespace {

// NULL keys read as empty text, and every key as text, so that the order of
// the rows is the order of the texts' bytes the comparison of periods walks.
constexpr const char* results_sql =
    "SELECT coalesce(CAST(EMPLEADO AS TEXT), ''), coalesce(CAST(N_PRESTAMO AS TEXT), ''), "
    "coalesce(CAST(CPTO AS TEXT), ''), VALOR FROM TAB_N WHERE CPR_ID = ?1 AND TNM_ID = ?2 "
    "ORDER BY 1 COLLATE BINARY, 2 COLLATE BINARY, 3 COLLATE BINARY, SEQ";

// The latest period that ended before the day ?1 and has rows of the payroll type ?2; a period
// without such rows is passed over. For a first day of 2024-02-01, periods ending 2024-01-15 and
// 2024-01-31 both qualify and the second is taken; of two ending on the same day, the greater ID.
constexpr const char* previous_period_sql =
    "SELECT ID FROM CPR WHERE F_FIN < ?1 AND EXISTS "
    "(SELECT 1 FROM TAB_N WHERE TAB_N.CPR_ID = CPR.ID AND TAB_N.TNM_ID = ?2) "
    "ORDER BY F_FIN DESC, ID DESC LIMIT 1";

// EXISTS gives 0 or 1 for each row of MSP, so a loan counts once however many rows it has: five
// loans, one with three rows and one with a single row, give 5 and 2. Over an empty MSP sum() is
// NULL, which coalesce turns into 0.
constexpr const char* loan_counts_sql =
    "SELECT count(*), coalesce(sum(EXISTS (SELECT 1 FROM TAB_N WHERE TAB_N.CPR_ID = ?1 AND TAB_N.TNM_ID = ?2 "
    "AND TAB_N.EMPLEADO = MSP.EMPLEADO AND TAB_N.N_PRESTAMO = MSP.N_PRESTAMO)), 0) FROM MSP";

std::string text_of(sqlite3_stmt* s, int column) { return outside::column_text(s, column, ""); }

class SqliteResultCursor final : public ResultCursor {
 public:
  SqliteResultCursor(SqliteStatement statement, std::string period_id)
      : statement_(std::move(statement)), period_id_(std::move(period_id)) {}

  // A caller stops at the first false: sqlite3_step after SQLITE_DONE would run the query again
  // from its first row.
  bool next(ResultLine& line) override {
    sqlite3_stmt* s = statement_.get();
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return false;
    if (rc != SQLITE_ROW)
      throw StoreError("reading the TAB_N rows of the period " + quoted_text(period_id_) + ": " +
                       outside::sqlite_failure(sqlite3_db_handle(s)));
    line.employee = text_of(s, 0);
    line.loan = text_of(s, 1);
    line.concept_code = text_of(s, 2);
    read_result_amount(line, period_id_,
                       [s](std::vector<std::string>& problems) { return SqliteRowReader(s, problems); });
    return true;
  }

 private:
  SqliteStatement statement_;
  std::string period_id_;
};

class SqliteResultReader final : public ResultReader {
 public:
  // The path is looked at first so that a missing file or a folder gets a message of its own. When
  // the constructor throws, the destructor does not run; the members then close the connection
  // before the file.
  explicit SqliteResultReader(const std::string& path) : file_(path) {
    if (!std::filesystem::exists(path)) throw StoreError("the database file " + path + " does not exist");
    if (std::filesystem::is_directory(path)) throw StoreError(path + " is a folder, not a database file");
    // A file in WAL mode is read through its -wal and -shm files, which a
    // folder that cannot be written may lack: the rows that another program
    // committed to the -wal are then out of reach, and the file is refused
    // rather than read without them.
    const int rc = begin_reading();
    if (rc == SQLITE_NOTADB) throw StoreError(path + " is not a SQLite database");
    if (rc != SQLITE_OK)
      throw StoreError("cannot read the database " + path + ": " + sqlite_first_read_failure(db_.get(), path));
  }

  // The folder is left as it was found: no -wal and -shm files that only
  // this reader made or kept.
  ~SqliteResultReader() override {
    sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    // Closed here by hand: left to the member's own destructor, the connection would still be open
    // during the call below.
    db_.reset();
    close_as_last_reader(file_);
  }

  PeriodDays period(std::string_view period_id) override {
    SqliteStatement s = prepare("SELECT F_INI, F_FIN FROM CPR WHERE ID = ?1", "reading the periods of CPR");
    bind_sqlite_text(s.get(), 1, period_id);
    if (!step(s.get(), "reading the periods of CPR"))
      throw StoreError("the payroll period " + quoted_text(period_id) + " is not in CPR");
    return {text_of(s.get(), 0), text_of(s.get(), 1)};
  }

  void require_payroll_type(std::string_view payroll_type_id) override {
    SqliteStatement s = prepare("SELECT 1 FROM TNM WHERE ID = ?1", "reading the payroll types of TNM");
    bind_sqlite_text(s.get(), 1, payroll_type_id);
    if (!step(s.get(), "reading the payroll types of TNM"))
      throw StoreError("the payroll type " + quoted_text(payroll_type_id) + " is not in TNM");
  }

  // An unknown period throws, through period(); nothing is returned for a period without a first
  // day, or when no earlier one has rows.
  std::optional<std::string> previous_period(std::string_view period_id, std::string_view payroll_type_id) override {
    const PeriodDays days = period(period_id);
    if (days.first_day.empty()) return std::nullopt;
    SqliteStatement s = prepare(previous_period_sql, "looking for the previous period in CPR");
    bind_sqlite_text(s.get(), 1, days.first_day);
    bind_sqlite_text(s.get(), 2, payroll_type_id);
    if (!step(s.get(), "looking for the previous period in CPR")) return std::nullopt;
    return text_of(s.get(), 0);
  }

  std::unique_ptr<ResultCursor> results(std::string_view period_id, std::string_view payroll_type_id) override {
    SqliteStatement s = prepare(results_sql, "reading the rows of TAB_N");
    bind_sqlite_text(s.get(), 1, period_id);
    bind_sqlite_text(s.get(), 2, payroll_type_id);
    return std::make_unique<SqliteResultCursor>(std::move(s), std::string(period_id));
  }

  LoanCounts loan_counts(std::string_view period_id, std::string_view payroll_type_id) override {
    SqliteStatement s = prepare(loan_counts_sql, "counting the loans of MSP");
    bind_sqlite_text(s.get(), 1, period_id);
    bind_sqlite_text(s.get(), 2, payroll_type_id);
    // The result needs no check: an aggregate without GROUP BY gives one row even over an empty
    // table, and a failure throws in step().
    step(s.get(), "counting the loans of MSP");
    return {sqlite3_column_int64(s.get(), 0), sqlite3_column_int64(s.get(), 1)};
  }

  // Three codes a row, laid end to end: the first code of the second row is at index 3. Empty and
  // repeated codes are kept.
  std::vector<std::string> concept_codes() override {
    SqliteStatement s = prepare(concept_codes_sql, "reading the concept codes of CMP");
    std::vector<std::string> codes;
    while (step(s.get(), "reading the concept codes of CMP"))
      for (int column = 0; column < 3; ++column) codes.push_back(text_of(s.get(), column));
    return codes;
  }

  std::optional<std::vector<RunRecord>> latest_runs(std::string_view period_id, std::string_view payroll_type_id,
                                                    int most) override {
    return read_sqlite_run_records(db_.get(), RunsOfPeriod{period_id, payroll_type_id, most});
  }

  // Columns are matched by name, so their order in CMP does not matter, and one that
  // concept_set_field has no field for is skipped. `codes` lasts for one call of `visit`, which
  // has to copy what it keeps.
  void for_each_concept_set(const std::function<void(const ConceptSetCodes&)>& visit) override {
    // The cast orders the IDs by their bytes, whatever the column's type or collation: 10 comes
    // before 9.
    SqliteStatement s = prepare("SELECT * FROM CMP ORDER BY CAST(ID AS BLOB)", "reading the concept sets of CMP");
    while (step(s.get(), "reading the concept sets of CMP")) {
      ConceptSetCodes codes;
      for (int c = 0; c < sqlite3_column_count(s.get()); ++c)
        if (std::string* field = concept_set_field(codes, sqlite3_column_name(s.get(), c)))
          *field = text_of(s.get(), c);
      visit(codes);
    }
  }

 private:
  // Opens the file read-only and begins the transaction, which only reads; it
  // starts at the first statement, which also tells whether the file is a
  // database.
  int begin_reading() {
    try {
      db_ = file_.open(SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    } catch (const std::runtime_error& e) {
      throw StoreError(e.what());
    }
    sqlite3_busy_timeout(db_.get(), outside::sqlite_lock_wait_ms);
    // BEGIN alone takes no snapshot; the count makes SQLite read the file. The code is returned,
    // not thrown, so that the constructor can word the failure.
    return sqlite3_exec(db_.get(), "BEGIN; SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
  }

  [[noreturn]] void fail(const std::string& doing) {
    throw StoreError(doing + ": " + outside::sqlite_failure(db_.get()));
  }

  SqliteStatement prepare(const char* sql, const char* doing) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql, -1, &raw, nullptr) != SQLITE_OK) fail(doing);
    return SqliteStatement(raw);
  }

  // True for a row, false after the last.
  bool step(sqlite3_stmt* s, const char* doing) {
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail(doing);
    return false;
  }

  SqliteFile file_;  // before db_: closed after it
  SqliteConnection db_;
};

}  // namespace

std::unique_ptr<ResultReader> open_sqlite_result_reader(const std::string& path) {
  return std::make_unique<SqliteResultReader>(path);
}

}  // namespace host
