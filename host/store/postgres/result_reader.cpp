/*
 * Opens a connection, begins one read-only transaction on it and answers every question about a
 * stored payroll from there: period days, result rows, loan counts, concept codes and past runs.
 * Small answers are fetched whole, while result rows and concept sets are walked through named
 * cursors inside the same transaction. The cursors borrow the reader's connection, so a result
 * cursor must be finished with before its reader is destroyed, which rolls the transaction back.
 */
#include "host/store/postgres/result_reader.h"

#include "host/store/database_uri.h"
#include "host/store/field_checks.h"
#include "host/store/postgres/connection.h"
#include "host/store/postgres/cursor.h"
#include "host/store/postgres/row_reader.h"
#include "host/store/postgres/run_records.h"
#include "host/store/postgres/statement.h"
#include "outside/engines/postgres/values.h"

namespace host {

namespace {

// NULL keys read as empty text and every key is compared by its bytes
// (COLLATE "C"), the order SQLite gives and the comparison of periods walks.
constexpr const char* results_sql =
    "SELECT coalesce(EMPLEADO::text, ''), coalesce(N_PRESTAMO::text, ''), coalesce(CPTO::text, ''), VALOR "
    "FROM TAB_N WHERE CPR_ID = $1 AND TNM_ID = $2 "
    "ORDER BY coalesce(EMPLEADO::text, '') COLLATE \"C\", coalesce(N_PRESTAMO::text, '') COLLATE \"C\", "
    "coalesce(CPTO::text, '') COLLATE \"C\", SEQ";

// $1 is the first day of the current period, so a period counts as earlier only when it ended
// before that day. For a start of 2024-02-01, periods ending 2024-01-15 and 2024-01-31 both
// qualify and the latter wins, provided it has rows of the payroll type. Periods without an end
// date drop out, since NULL < $1 is not true, and equal end dates are settled by the greatest ID.
constexpr const char* previous_period_sql =
    "SELECT ID FROM CPR WHERE F_FIN < $1 AND EXISTS "
    "(SELECT 1 FROM TAB_N WHERE TAB_N.CPR_ID = CPR.ID AND TAB_N.TNM_ID = $2) "
    "ORDER BY F_FIN DESC, ID::text COLLATE \"C\" DESC LIMIT 1";

// EXISTS counts a loan once however many rows it has: five loans in MSP, three of them with two
// rows each, give 5 and 3.
constexpr const char* loan_counts_sql =
    "SELECT count(*), count(*) FILTER (WHERE EXISTS (SELECT 1 FROM TAB_N WHERE TAB_N.CPR_ID = $1 "
    "AND TAB_N.TNM_ID = $2 AND TAB_N.EMPLEADO = MSP.EMPLEADO AND TAB_N.N_PRESTAMO = MSP.N_PRESTAMO)) FROM MSP";

// The order matters: results_sql and loan_counts_sql both take the period as $1 and the payroll
// type as $2.
PostgresParameters scope_parameters(std::string_view period_id, std::string_view payroll_type_id) {
  PostgresParameters p;
  p.text(period_id);
  p.text(payroll_type_id);
  return p;
}

class PostgresResultCursor final : public ResultCursor {
 public:
  PostgresResultCursor(PGconn* connection, std::string name, std::string_view period_id,
                       std::string_view payroll_type_id)
      : cursor_(connection, std::move(name), results_sql, scope_parameters(period_id, payroll_type_id),
                "reading the rows of TAB_N"),
        period_id_(period_id) {}

  // Columns are taken by their position in results_sql. At the end `line` keeps what the previous
  // call put in it.
  bool next(ResultLine& line) override {
    if (!cursor_.next()) return false;
    const PGresult* rows = cursor_.rows();
    const int row = cursor_.row();
    line.employee = outside::field_text(rows, row, 0);
    line.loan = outside::field_text(rows, row, 1);
    line.concept_code = outside::field_text(rows, row, 2);
    // VALOR is converted by the shared helper, which supplies the list of problems; the lambda
    // only binds that list to the current row.
    read_result_amount(line, period_id_, [rows, row](std::vector<std::string>& problems) {
      return PostgresRowReader(rows, row, problems);
    });
    return true;
  }

 private:
  PostgresCursor cursor_;
  // A copy, because the constructor is given a view and rows are read long after that call has
  // returned.
  std::string period_id_;
};

class PostgresResultReader final : public ResultReader {
 public:
  explicit PostgresResultReader(const std::string& uri) : shown_(masked_uri(uri)) {
    try {
      connection_ = open_postgres(uri);
    } catch (const std::exception& e) {
      throw StoreError(e.what());  // the URI in it is masked
    }
    // Done before the transaction begins, so that all its reads arrive in the text forms the
    // session settings fix.
    exec_statement(db(), postgres_store_session_sql, "setting up the session on " + shown_);
    // PostgreSQL takes the snapshot at the first query after BEGIN, not at BEGIN itself; from then
    // on later commits by others stay unseen.
    exec_statement(db(), "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", "beginning to read " + shown_);
  }

  // Nothing was written, so there is nothing to commit. The result is freed but not examined, and
  // a broken connection is left alone because the server ends its transaction by itself.
  ~PostgresResultReader() override {
    if (PQstatus(db()) == CONNECTION_OK) outside::PostgresResult(PQexec(db(), "ROLLBACK"));
  }

  // A NULL date comes back as empty text, which previous_period() relies on; only a missing period
  // throws.
  PeriodDays period(std::string_view period_id) override {
    PostgresParameters id;
    id.text(period_id);
    const auto rows =
        exec_with_parameters(db(), "SELECT F_INI, F_FIN FROM CPR WHERE ID = $1", id, "reading the periods of CPR");
    if (PQntuples(rows.get()) == 0) throw StoreError("the payroll period " + quoted_text(period_id) + " is not in CPR");
    return {outside::field_text(rows.get(), 0, 0), outside::field_text(rows.get(), 0, 1)};
  }

  void require_payroll_type(std::string_view payroll_type_id) override {
    PostgresParameters id;
    id.text(payroll_type_id);
    const auto rows =
        exec_with_parameters(db(), "SELECT 1 FROM TNM WHERE ID = $1", id, "reading the payroll types of TNM");
    if (PQntuples(rows.get()) == 0)
      throw StoreError("the payroll type " + quoted_text(payroll_type_id) + " is not in TNM");
  }

  // Reading the days through period() means that an unknown period throws, whereas nullopt says
  // that the period exists but has no predecessor with rows.
  std::optional<std::string> previous_period(std::string_view period_id, std::string_view payroll_type_id) override {
    const PeriodDays days = period(period_id);
    // Without a first day there is nothing to compare the other periods' ends with.
    if (days.first_day.empty()) return std::nullopt;
    PostgresParameters p;
    p.iso_date(days.first_day);
    p.text(payroll_type_id);
    const auto rows = exec_with_parameters(db(), previous_period_sql, p, "looking for the previous period in CPR");
    if (PQntuples(rows.get()) == 0) return std::nullopt;
    return outside::field_text(rows.get(), 0, 0);
  }

  // The counter gives each cursor its own name, tarvos_results_1, then tarvos_results_2, so that
  // several can be open at once in the one transaction.
  std::unique_ptr<ResultCursor> results(std::string_view period_id, std::string_view payroll_type_id) override {
    return std::make_unique<PostgresResultCursor>(db(), "tarvos_results_" + std::to_string(++cursors_), period_id,
                                                  payroll_type_id);
  }

  LoanCounts loan_counts(std::string_view period_id, std::string_view payroll_type_id) override {
    const auto rows = exec_with_parameters(db(), loan_counts_sql, scope_parameters(period_id, payroll_type_id),
                                           "counting the loans of MSP");
    // An aggregate without GROUP BY yields exactly one row, and count() is never NULL, so both
    // conversions have digits to read.
    return {std::stoll(outside::field_text(rows.get(), 0, 0)), std::stoll(outside::field_text(rows.get(), 0, 1))};
  }

  std::vector<std::string> concept_codes() override {
    const auto rows = exec_statement(db(), concept_codes_sql, "reading the concept codes of CMP");
    std::vector<std::string> codes;
    // Three codes per row are laid end to end, so two rows give six entries; duplicates and the
    // empty text of NULL codes are kept.
    for (int row = 0; row < PQntuples(rows.get()); ++row)
      for (int column = 0; column < 3; ++column) codes.push_back(outside::field_text(rows.get(), row, column));
    return codes;
  }

  std::optional<std::vector<RunRecord>> latest_runs(std::string_view period_id, std::string_view payroll_type_id,
                                                    int most) override {
    return read_postgres_run_records(db(), RunsOfPeriod{period_id, payroll_type_id, most});
  }

  // The cursor's name is fixed and it stays open while `visit` runs, so `visit` must not start
  // another walk on this reader.
  void for_each_concept_set(const std::function<void(const ConceptSetCodes&)>& visit) override {
    PostgresCursor cursor(db(), "tarvos_concept_sets", "SELECT * FROM CMP ORDER BY ID::text COLLATE \"C\"", {},
                          "reading the concept sets of CMP");
    while (cursor.next()) {
      ConceptSetCodes codes;
      // With SELECT *, fields are matched by column name, not position: a column without a field
      // is passed over, and a field without a column keeps its initial value.
      for (int c = 0; c < PQnfields(cursor.rows()); ++c)
        if (std::string* field = concept_set_field(codes, PQfname(cursor.rows(), c)))
          *field = outside::field_text(cursor.rows(), cursor.row(), c);
      visit(codes);
    }
  }

 private:
  PGconn* db() { return connection_.get(); }

  std::string shown_;
  PostgresConnection connection_;
  int cursors_ = 0;
};

}  // namespace

std::unique_ptr<ResultReader> open_postgres_result_reader(const std::string& uri) {
  return std::make_unique<PostgresResultReader>(uri);
}

}  // namespace host
