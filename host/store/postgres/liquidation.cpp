#include "host/store/postgres/liquidation.h"

#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/store/field_checks.h"
#include "host/store/liquidation_rows.h"
#include "host/store/postgres/loan_cursor.h"
#include "host/store/postgres/row_reader.h"
#include "host/store/postgres/run_records.h"
#include "host/store/postgres/scope_rows.h"
#include "host/store/postgres/shared_snapshot.h"
#include "host/store/postgres/tab_n_copy.h"
#include "host/store/postgres/valor_column.h"
#include "outside/engines/postgres/errors.h"

namespace host {

namespace {

// Rows per insert or COPY: 7 parameters each, well below the protocol's 65535.
constexpr int rows_per_insert = 500;
constexpr const char* writing_tab_n = "writing TAB_N";
constexpr int columns_per_row = 7;
constexpr const char* batch_insert_name = "tarvos_insert_tab_n";

// INSERT INTO TAB_N ... VALUES ($1, ..., $7), ($8, ...) for `rows` rows.
std::string insert_sql(int rows) {
  std::string sql = "INSERT INTO TAB_N (CPR_ID, TNM_ID, EMPLEADO, N_PRESTAMO, SEQ, CPTO, VALOR) VALUES ";
  for (int r = 0; r < rows; ++r) {
    sql += r ? ", (" : "(";
    for (int c = 1; c <= columns_per_row; ++c) {
      if (c > 1) sql += ", ";
      sql += "$" + std::to_string(r * columns_per_row + c);
    }
    sql += ")";
  }
  return sql;
}

// A real as the server writes it (round-trip digits) that reads back as a
// finite number; whatever fails this is read in full by the host, which
// finds the reason.  NULL passes (it reads as 0).
constexpr const char* finite_real = R"('^-?[0-9]+(\.[0-9]+)?(e[-+]?[0-9]+)?$')";

// The double precision columns of a table, by the catalog (names as the
// unquoted names of the statements fold to).
constexpr const char* float8_columns_sql =
    "SELECT attname FROM pg_attribute WHERE attrelid = to_regclass($1) AND atttypid = 'float8'::regtype "
    "AND attnum > 0 AND NOT attisdropped";

// The condition that `column` holds no real that reads back finite: for a
// double precision column, one outside the finite range (NaN, -Infinity,
// Infinity), which is what its text fails the pattern for, without writing
// each value out; for a column of any other type, its text against the
// pattern.  NULL passes either way.
// `column` is written as the catalog names it, in lower case.
std::string not_finite(const std::string& column, const std::set<std::string>& float8_columns) {
  if (float8_columns.count(column)) return "NOT (" + column + " > '-Infinity' AND " + column + " < 'Infinity')";
  return "NOT (" + column + "::text ~* " + finite_real + ")";
}

std::string unreadable_ledger_sql(const std::set<std::string>& float8_columns) {
  const std::string width = std::to_string(decltype(LIBRecord::Ref)::capacity);
  return std::string("SELECT EMPLEADO, N_PRESTAMO, REF, VALOR, VLR_DESC FROM LIB ") +
         "WHERE octet_length(REF::text) > " + width + " OR " + not_finite("valor", float8_columns) + " OR " +
         not_finite("vlr_desc", float8_columns);
}

std::string unreadable_balance_sql(const std::set<std::string>& float8_columns) {
  return "SELECT CONCEPT, N_PRESTAMO, BALANCE FROM BALANCES WHERE " + not_finite("balance", float8_columns);
}

// The settings whose values the trace shows; the host looks for control
// bytes in them.
std::string traced_settings_sql() {
  return "SELECT CONCEPT, NAME, VALUE FROM SETTINGS WHERE upper(rtrim(NAME::text) COLLATE \"C\") IN " +
         traced_setting_names_sql();
}

std::set<std::string> float8_columns(PGconn* connection, const char* table, const std::string& doing) {
  PostgresParameters name;
  name.text(table);
  const outside::PostgresResult rows = exec_with_parameters(connection, float8_columns_sql, name, doing);
  std::set<std::string> columns;
  for (int i = 0, n = PQntuples(rows.get()); i < n; ++i) columns.insert(outside::field_text(rows.get(), i, 0));
  return columns;
}

// The statement of each check for unreadable rows (liquidation_rows.h).
std::string unreadable_sql(PGconn* connection, const UnreadableCheck& check) {
  switch (check.table) {
    case UnreadableRow::Table::ledger: return unreadable_ledger_sql(float8_columns(connection, "LIB", check.doing));
    case UnreadableRow::Table::balance:
      return unreadable_balance_sql(float8_columns(connection, "BALANCES", check.doing));
    case UnreadableRow::Table::setting: return traced_settings_sql();
  }
  return {};
}

// The loans MSP holds more than once (host/liquidation/loan_validation.h), keyed as the
// host keys them: upper() under the "C" collation folds ASCII letters only,
// whatever the column's collation, and rtrim() removes blanks only.
constexpr const char* duplicate_loans_sql =
    "SELECT upper(rtrim(EMPLEADO::text) COLLATE \"C\"), upper(rtrim(N_PRESTAMO::text) COLLATE \"C\"), count(*) "
    "FROM MSP WHERE EMPLEADO IS NOT NULL AND N_PRESTAMO IS NOT NULL "
    "AND ($1::text IS NULL OR upper(rtrim(EMPLEADO::text) COLLATE \"C\") = upper(rtrim($1::text) COLLATE \"C\")) "
    "GROUP BY 1, 2 HAVING count(*) > 1";

// The balances BALANCES holds more than once (host/liquidation/loan_validation.h),
// keyed as the balance look-up folds them (outside/engines/postgres/database.cpp):
// the look-up's own expressions, rtrim() of blanks (a char(n) key loses its
// padding as text) and upper() under the "C" collation; a NULL key matches
// no look-up.
constexpr const char* duplicate_balances_sql =
    R"(SELECT upper(rtrim(CONCEPT, ' ') COLLATE "C"), upper(rtrim(N_PRESTAMO, ' ') COLLATE "C"), count(*) )"
    R"(FROM BALANCES WHERE CONCEPT IS NOT NULL AND N_PRESTAMO IS NOT NULL GROUP BY 1, 2 HAVING count(*) > 1)";

// A maker of the reader of one result row, for the routines of
// liquidation_rows.h.
auto reader_on(const PGresult* rows, int i) {
  return [rows, i](std::vector<std::string>& problems) { return PostgresRowReader(rows, i, problems); };
}

// The rows of a check's result, for visit_unreadable_rows.
struct CheckedRows {
  const PGresult* result;
  int at = -1;

  bool next() { return ++at < PQntuples(result); }
  bool keys(UnreadableRow& row) const {
    row.first_key = outside::field_text(result, at, 0);
    row.second_key = outside::field_text(result, at, 1);
    return true;
  }
  auto reader() const { return reader_on(result, at); }
};

}  // namespace

PostgresLiquidation::PostgresLiquidation(PGconn* connection, const RunScope& scope, std::chrono::milliseconds lock_wait,
                                         const StopToken& stop, bool ledger_exists, bool read_only)
    : conn_(connection), scope_(scope), ledger_exists_(ledger_exists), lock_(connection, scope_, lock_wait, stop) {
  exec_statement(
      conn_, read_only ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY" : "BEGIN ISOLATION LEVEL REPEATABLE READ",
      "cannot begin the liquidation");
  open_ = true;
}

PostgresLiquidation::~PostgresLiquidation() {
  // A lost connection has already rolled the transaction back on the server.
  if (open_ && PQstatus(conn_) == CONNECTION_OK) outside::PostgresResult(PQexec(conn_, "ROLLBACK"));
}

PostgresParameters PostgresLiquidation::scope_keys() const {
  PostgresParameters keys;
  keys.text(scope_.period_id);
  keys.text(scope_.payroll_type_id);
  return keys;
}

CPRRecord PostgresLiquidation::period() {
  PostgresParameters id;
  id.text(scope_.period_id);
  const outside::PostgresResult result =
      exec_with_parameters(conn_, "SELECT F_INI, F_FIN FROM CPR WHERE ID = $1", id, "reading the payroll period");
  if (PQntuples(result.get()) == 0)
    throw StoreError("the payroll period " + quoted_text(scope_.period_id) + " is not in CPR");
  return period_from_row(scope_.period_id, reader_on(result.get(), 0));
}

TNMRecord PostgresLiquidation::payroll_type() {
  PostgresParameters id;
  id.text(scope_.payroll_type_id);
  const outside::PostgresResult result = exec_with_parameters(
      conn_, "SELECT DIV_ADIC, FAC_ADIC, DIAS_MAX FROM TNM WHERE ID = $1", id, "reading the payroll type");
  if (PQntuples(result.get()) == 0)
    throw StoreError("the payroll type " + quoted_text(scope_.payroll_type_id) + " is not in TNM");
  return payroll_type_from_row(scope_.payroll_type_id, reader_on(result.get(), 0));
}

void PostgresLiquidation::read_apart(std::string uri, std::string shown, std::string snapshot_id) {
  uri_ = std::move(uri);
  shown_ = std::move(shown);
  snapshot_id_ = std::move(snapshot_id);
}

PostgresConnection PostgresLiquidation::apart_connection() const {
  if (!reads_apart()) return nullptr;
  PostgresConnection connection = open_store_connection(uri_, shown_);
  begin_reading_in_snapshot(connection.get(), snapshot_id_);
  return connection;
}

void PostgresLiquidation::for_each_unreadable_row(const std::function<void(const UnreadableRow&)>& visit) {
  const PostgresConnection apart = apart_connection();
  PGconn* on = apart ? apart.get() : conn_;
  scan_unreadable_rows(ledger_exists_, [&](const UnreadableCheck& check) {
    const outside::PostgresResult result = exec_statement(on, unreadable_sql(on, check), check.doing);
    visit_unreadable_rows(check.table, CheckedRows{result.get()}, visit);
  });
}

void PostgresLiquidation::for_each_duplicate_loan(const std::function<void(const DuplicateLoan&)>& visit) {
  PostgresParameters employee;
  employee.optional_text(scope_.filter.employee);
  const PostgresConnection apart = apart_connection();
  const outside::PostgresResult rows = exec_with_parameters(apart ? apart.get() : conn_, duplicate_loans_sql, employee,
                                                            "looking for loans that MSP holds twice");
  for (int i = 0, n = PQntuples(rows.get()); i < n; ++i)
    visit({outside::field_text(rows.get(), i, 0), outside::field_text(rows.get(), i, 1),
           std::stoll(outside::field_text(rows.get(), i, 2))});
}

void PostgresLiquidation::for_each_duplicate_balance(const std::function<void(const DuplicateBalance&)>& visit) {
  const PostgresConnection apart = apart_connection();
  const outside::PostgresResult rows = exec_statement(apart ? apart.get() : conn_, duplicate_balances_sql,
                                                      "looking for balances that BALANCES holds twice");
  for (int i = 0, n = PQntuples(rows.get()); i < n; ++i)
    visit({outside::field_text(rows.get(), i, 0), outside::field_text(rows.get(), i, 1),
           std::stoll(outside::field_text(rows.get(), i, 2))});
}

// Every connection of the run reads its snapshot, so the narrowing read on
// the first pass's connection serves every pass; the passes are made one at
// a time.
const PostgresParameters& PostgresLiquidation::loan_narrowing(PGconn* on) {
  if (!loan_narrowing_) loan_narrowing_ = postgres_loan_narrowing(on, scope_.filter);
  return *loan_narrowing_;
}

std::unique_ptr<LoanCursor> PostgresLiquidation::loans() {
  return std::make_unique<PostgresLoanCursor>(conn_, scope_.filter, loan_narrowing(conn_),
                                              "tarvos_loans_" + std::to_string(++cursors_));
}

namespace {

// The pass over the loans on a connection of its own, closed after the
// cursor; nothing else runs on it, so each batch of loans is asked for
// while the one before is read.
class ApartLoanCursor final : public LoanCursor {
 public:
  ApartLoanCursor(PostgresConnection connection, const LoanFilter& filter, const PostgresParameters& narrowing)
      : connection_(std::move(connection)), cursor_(connection_.get(), filter, narrowing, "tarvos_loans", true) {}
  bool next(LoanInput& loan) override { return cursor_.next(loan); }

 private:
  PostgresConnection connection_;
  PostgresLoanCursor cursor_;
};

}  // namespace

std::unique_ptr<LoanCursor> PostgresLiquidation::loans_apart() {
  PostgresConnection apart = apart_connection();
  if (!apart) return loans();
  const PostgresParameters& narrowing = loan_narrowing(apart.get());
  return std::make_unique<ApartLoanCursor>(std::move(apart), scope_.filter, narrowing);
}

void PostgresLiquidation::delete_scope_rows() {
  const std::string doing = "deleting the previous rows of TAB_N";
  const PostgresParameters keys = scope_keys();
  if (scope_.filter.admits_all()) {
    exec_with_parameters(conn_, "DELETE FROM TAB_N WHERE CPR_ID = $1 AND TNM_ID = $2", keys, doing);
    return check_scope_rows_deleted(postgres_scope_rows_left(conn_, scope_));
  }
  // The filter is the host's (a shard is a hash of the code's bytes), so the
  // employees of the period's rows are read and those the filter admits have
  // their rows deleted, a batch of employees a statement, each compared as
  // its own `EMPLEADO = $3` would compare it: exactly the rows SQLite's
  // filter function deletes.
  const outside::PostgresResult employees =
      exec_with_parameters(conn_, "SELECT DISTINCT EMPLEADO FROM TAB_N WHERE CPR_ID = $1 AND TNM_ID = $2", keys, doing);
  const std::string delete_sql = "DELETE FROM TAB_N WHERE CPR_ID = $1 AND TNM_ID = $2 AND EMPLEADO = ANY($3)";
  constexpr std::size_t employees_a_statement = 1000;
  std::vector<std::string> admitted;
  const auto delete_admitted = [&] {
    PostgresParameters parameters = keys;
    parameters.text_array(admitted);
    exec_with_parameters(conn_, delete_sql, parameters, doing);
    admitted.clear();
  };
  for (int i = 0, n = PQntuples(employees.get()); i < n; ++i) {
    std::string employee = outside::field_text(employees.get(), i, 0);
    if (!scope_.filter.admits(employee)) continue;
    admitted.push_back(std::move(employee));
    if (admitted.size() == employees_a_statement) delete_admitted();
  }
  if (!admitted.empty()) delete_admitted();
  check_scope_rows_deleted(postgres_scope_rows_left(conn_, scope_));
}

void PostgresLiquidation::insert_row(const ResultRow& row) {
  // SQLite keeps a zero without its sign; the same zero goes in here, so
  // that both engines hold the same bits.
  const double amount = row.amount == 0 ? 0.0 : row.amount;
  if (!writer_chosen_) {
    if (const std::optional<TabNCopyShape> shape = tab_n_copy_shape(conn_)) copy_.emplace(*shape);
    const std::optional<ValorColumn> valor = tab_n_valor_column(conn_);
    amounts_as_decimals_ = valor && valor->holds == ValorColumn::Holds::every_decimal;
    writer_chosen_ = true;
  }
  written_.add(row.employee, row.loan, row.seq, row.concept_code, amount);
  if (copy_) {
    copy_->add(scope_.period_id, scope_.payroll_type_id, row, amount);
    if (copy_->rows() == rows_per_insert) copy_->send(conn_, writing_tab_n);
    return;
  }
  if (pending_rows_ == 0) pending_.clear();
  pending_.text(scope_.period_id);
  pending_.text(scope_.payroll_type_id);
  pending_.text(row.employee);
  pending_.text(row.loan);
  pending_.integer(row.seq);
  pending_.text(row.concept_code);
  if (amounts_as_decimals_)
    pending_.decimal(amount);
  else
    pending_.real(amount);
  if (++pending_rows_ == rows_per_insert) flush_rows();
}

void PostgresLiquidation::flush_rows() {
  if (copy_) {
    if (copy_->rows() > 0) copy_->send(conn_, writing_tab_n);
    return;
  }
  if (pending_rows_ == 0) return;
  const std::string doing = writing_tab_n;
  if (pending_rows_ == rows_per_insert) {
    if (!batch_prepared_) {
      // The parameters' types are declared, as a batch not yet full declares
      // them: the server casts each value to its column's type (a VALOR
      // numeric, a SEQ bigint) instead of reading the binary value as the
      // column's own binary form.
      outside::PostgresResult prepared(
          PQprepare(conn_, batch_insert_name, insert_sql(rows_per_insert).c_str(), pending_.count(), pending_.types()));
      if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
        throw StoreError(doing + ": " + outside::failure_text(conn_, prepared.get()));
      batch_prepared_ = true;
    }
    const PostgresParameters::Arrays a = pending_.arrays();
    outside::PostgresResult result(PQexecPrepared(conn_, batch_insert_name, pending_.count(), a.values.data(),
                                                  a.lengths.data(), a.formats.data(), 0));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
      throw StoreError(doing + ": " + outside::failure_text(conn_, result.get()));
  } else {
    exec_with_parameters(conn_, insert_sql(pending_rows_), pending_, doing);
  }
  pending_rows_ = 0;
}

std::string PostgresLiquidation::record_run(const RunRecord& record) {
  flush_rows();
  return add_postgres_run_record(conn_, record);
}

void PostgresLiquidation::commit() {
  flush_rows();
  check_scope_rows_kept(written_,
                        read_postgres_scope_rows(conn_, scope_, loan_narrowing(conn_), written_.empty_copy()));
  const outside::PostgresResult result = exec_statement(conn_, "COMMIT", "committing TAB_N");
  open_ = false;
  lock_.release();  // a run waiting for it reads what was just committed
  // COMMIT of a transaction that failed rolls it back and still succeeds.
  if (std::strcmp(PQcmdStatus(result.get()), "COMMIT") != 0)
    throw StoreError("committing TAB_N: the server rolled the liquidation back");
}

}  // namespace host
