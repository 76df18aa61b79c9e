#include "host/store/sqlite/liquidation.h"

#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/store/field_checks.h"
#include "host/store/liquidation_rows.h"
#include "host/store/sqlite/loan_cursor.h"
#include "host/store/sqlite/row_reader.h"
#include "host/store/sqlite/run_records.h"
#include "host/store/sqlite/scope_rows.h"
#include "outside/engines/sqlite/errors.h"
#include "outside/engines/sqlite/values.h"
#include "outside/runtime/field_store.h"

namespace host {

namespace {

// The name under which the scope's filter is called from SQL on this
// connection while the liquidation lives.
constexpr const char* scope_function = "tarvos_loan_in_scope";

void loan_in_scope(sqlite3_context* context, int, sqlite3_value** args) {
  const auto* filter = static_cast<const LoanFilter*>(sqlite3_user_data(context));
  const unsigned char* text = sqlite3_value_text(args[0]);
  const std::string_view employee = text == nullptr
                                        ? std::string_view{}
                                        : std::string_view(reinterpret_cast<const char*>(text),
                                                           static_cast<std::size_t>(sqlite3_value_bytes(args[0])));
  sqlite3_result_int(context, filter->admits(employee) ? 1 : 0);
}

// An amount that the run cannot read as a finite number: text or binary
// data (the two of the five storage classes that are not null, integer or
// real: testing for the two costs the scan less than testing for the other
// three), or an infinite real (9e999 is SQLite's infinity; it keeps no NaN).
std::string not_a_finite_amount(const char* column) {
  const std::string c = column;
  return "typeof(" + c + ") IN ('text', 'blob') OR " + c + " IN (9e999, -9e999)";
}

// Ledger rows whose reference cannot go into LIB.Ref or whose amounts are not
// finite numbers; the reasons are worked out by the same reads the run makes.
// `in_range`: only those whose rowid is between ?1 and ?2.
std::string unreadable_ledger_sql(bool in_range) {
  const std::string width = std::to_string(decltype(LIBRecord::Ref)::capacity);
  return std::string("SELECT EMPLEADO, N_PRESTAMO, REF, VALOR, VLR_DESC FROM LIB WHERE ") +
         (in_range ? "rowid BETWEEN ?1 AND ?2 AND " : "") + "(typeof(REF) = 'blob' OR length(CAST(REF AS BLOB)) > " +
         width + " OR instr(CAST(REF AS BLOB), x'00') > 0 OR " + not_a_finite_amount("VALOR") + " OR " +
         not_a_finite_amount("VLR_DESC") + ")";
}

std::string unreadable_balance_sql() {
  return "SELECT CONCEPT, N_PRESTAMO, BALANCE FROM BALANCES WHERE " + not_a_finite_amount("BALANCE");
}

// The settings whose values the trace shows; the host looks for control
// bytes in them.  A value of binary data is none of the trace's.
std::string traced_settings_sql() {
  return "SELECT CONCEPT, NAME, VALUE FROM SETTINGS WHERE typeof(VALUE) = 'text' AND upper(rtrim(NAME)) IN " +
         traced_setting_names_sql();
}

// The loans MSP holds more than once (host/liquidation/loan_validation.h), keyed as the
// host keys them; SQLite's upper() folds ASCII letters only, as the host's
// does, and rtrim() removes blanks only.
constexpr const char* duplicate_loans_sql =
    "SELECT upper(rtrim(EMPLEADO)), upper(rtrim(N_PRESTAMO)), count(*) FROM MSP "
    "WHERE EMPLEADO IS NOT NULL AND N_PRESTAMO IS NOT NULL "
    "AND (?1 IS NULL OR upper(rtrim(EMPLEADO)) = upper(rtrim(?1))) "
    "GROUP BY 1, 2 HAVING count(*) > 1";

// The balances BALANCES holds more than once (host/liquidation/loan_validation.h),
// keyed as the balance look-up folds them (outside/engines/sqlite/database.cpp):
// upper(rtrim()) of each key, whatever its storage class; a NULL key matches
// no look-up.  Written on the expressions of the index on the folded keys,
// so that the index, where there is one, serves the grouping alone.
constexpr const char* duplicate_balances_sql =
    "SELECT upper(rtrim(CONCEPT)), upper(rtrim(N_PRESTAMO)), count(*) FROM BALANCES "
    "WHERE upper(rtrim(CONCEPT)) IS NOT NULL AND upper(rtrim(N_PRESTAMO)) IS NOT NULL "
    "GROUP BY 1, 2 HAVING count(*) > 1";

// A text column of a result row; a blob reads as its bytes.
std::string column_bytes(sqlite3_stmt* s, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
}

SqliteStatement prepare_on(sqlite3* db, const char* sql, const char* doing) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
    throw StoreError(std::string(doing) + ": " + outside::sqlite_failure(db));
  return SqliteStatement(raw);
}

// The loans read on a connection that the cursor owns.
class LoanCursorOnOwnConnection final : public LoanCursor {
 public:
  LoanCursorOnOwnConnection(SqliteConnection connection, const LoanFilter& filter)
      : connection_(std::move(connection)), cursor_(connection_.get(), filter) {}
  bool next(LoanInput& loan) override { return cursor_.next(loan); }

 private:
  SqliteConnection connection_;  // closed after the cursor's statement
  SqliteLoanCursor cursor_;
};

// A maker of the reader of one result row, for the routines of
// liquidation_rows.h.
auto reader_on(sqlite3_stmt* row) {
  return [row](std::vector<std::string>& problems) { return SqliteRowReader(row, problems); };
}

}  // namespace

SqliteLiquidation::SqliteLiquidation(sqlite3* db, SqliteFile& file, const RunScope& scope, bool ledger_exists,
                                     bool read_only)
    : db_(db), file_(file), scope_(scope), ledger_exists_(ledger_exists) {
  if (sqlite3_exec(db_, read_only ? "BEGIN" : "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
    throw StoreError("cannot begin the liquidation: " + outside::sqlite_failure(db_));
  open_ = true;
  if (sqlite3_create_function_v2(db_, scope_function, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &scope_.filter,
                                 loan_in_scope, nullptr, nullptr, nullptr) != SQLITE_OK)
    fail("registering the loan filter");
}

SqliteLiquidation::~SqliteLiquidation() {
  insert_.reset();
  batch_insert_.reset();
  if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db_, scope_function, 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void SqliteLiquidation::fail(const std::string& doing) {
  throw StoreError(doing + ": " + outside::sqlite_failure(db_));
}

SqliteStatement SqliteLiquidation::prepare(const char* sql) {
  return prepare_on(db_, sql, "preparing a statement of the liquidation");
}

SqliteStatement SqliteLiquidation::row_by_id(const char* sql, const std::string& id, const std::string& missing,
                                             const char* doing) {
  SqliteStatement s = prepare(sql);
  bind_sqlite_text(s.get(), 1, id);
  const int rc = sqlite3_step(s.get());
  if (rc == SQLITE_DONE) throw StoreError(missing);
  if (rc != SQLITE_ROW) fail(doing);
  return s;
}

CPRRecord SqliteLiquidation::period() {
  const SqliteStatement s =
      row_by_id("SELECT F_INI, F_FIN FROM CPR WHERE ID = ?1", scope_.period_id,
                "the payroll period " + quoted_text(scope_.period_id) + " is not in CPR", "reading the payroll period");
  return period_from_row(scope_.period_id, reader_on(s.get()));
}

TNMRecord SqliteLiquidation::payroll_type() {
  const SqliteStatement s = row_by_id(
      "SELECT DIV_ADIC, FAC_ADIC, DIAS_MAX FROM TNM WHERE ID = ?1", scope_.payroll_type_id,
      "the payroll type " + quoted_text(scope_.payroll_type_id) + " is not in TNM", "reading the payroll type");
  return payroll_type_from_row(scope_.payroll_type_id, reader_on(s.get()));
}

namespace {

// A row whose keys are not text (binary data) matches no loan's look-up.
bool keys_of(sqlite3_stmt* s, UnreadableRow& out) {
  if (sqlite3_column_type(s, 0) == SQLITE_BLOB || sqlite3_column_type(s, 1) == SQLITE_BLOB) return false;
  out.first_key = outside::column_text(s, 0, "");
  out.second_key = outside::column_text(s, 1, "");
  return true;
}

// The rows of a check's statement, for visit_unreadable_rows; a failure
// to step names what the check was doing.
struct CheckedRows {
  sqlite3* db;
  sqlite3_stmt* statement;
  const char* doing;

  bool next() const {
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
      throw StoreError(std::string(doing) + ": " + outside::sqlite_failure(db));
    return rc == SQLITE_ROW;
  }
  bool keys(UnreadableRow& row) const { return keys_of(statement, row); }
  auto reader() const { return reader_on(statement); }
};

// The largest rowid of LIB (0 when it is empty); none when the table has no
// rowid (a table made WITHOUT ROWID).
std::optional<sqlite3_int64> last_ledger_rowid(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT max(rowid) FROM LIB", -1, &raw, nullptr) != SQLITE_OK) return std::nullopt;
  SqliteStatement s(raw);
  if (sqlite3_step(s.get()) != SQLITE_ROW) throw StoreError("checking the ledger LIB: " + outside::sqlite_failure(db));
  return sqlite3_column_int64(s.get(), 0);
}

// The unreadable ledger rows in the order of a pass over the table, those
// whose rowid is in `rowids` only when it is given.
void check_ledger_rows(sqlite3* db, const char* doing, std::optional<std::pair<sqlite3_int64, sqlite3_int64>> rowids,
                       const std::function<void(const UnreadableRow&)>& visit) {
  const std::string sql = unreadable_ledger_sql(rowids.has_value());
  SqliteStatement s = prepare_on(db, sql.c_str(), "preparing a statement of the liquidation");
  if (rowids) {
    sqlite3_bind_int64(s.get(), 1, rowids->first);
    sqlite3_bind_int64(s.get(), 2, rowids->second);
  }
  visit_unreadable_rows(UnreadableRow::Table::ledger, CheckedRows{db, s.get(), doing}, visit);
}

// The ledger is the largest table: its second half by rowid is checked on a
// connection and thread of their own, and its rows visited after the first
// half's, so that they come in the order of one pass.
void check_whole_ledger(sqlite3* db, const char* doing, const std::function<void(const UnreadableRow&)>& visit,
                        const std::function<SqliteConnection()>& open_another) {
  const std::optional<sqlite3_int64> last = last_ledger_rowid(db);
  if (!last) return check_ledger_rows(db, doing, std::nullopt, visit);
  const sqlite3_int64 middle = *last / 2;
  std::vector<UnreadableRow> second_half;
  std::exception_ptr second_failure;
  {
    SqliteConnection other = open_another();
    std::jthread second([&] {
      try {
        check_ledger_rows(other.get(), doing, std::pair(middle + 1, *last),
                          [&](const UnreadableRow& row) { second_half.push_back(row); });
      } catch (...) {
        second_failure = std::current_exception();
      }
    });
    check_ledger_rows(db, doing, std::pair(std::numeric_limits<sqlite3_int64>::min(), middle), visit);
  }
  if (second_failure) std::rethrow_exception(second_failure);
  for (const UnreadableRow& row : second_half) visit(row);
}

}  // namespace

void SqliteLiquidation::for_each_unreadable_row(const std::function<void(const UnreadableRow&)>& visit) {
  SqliteConnection own = open_reader("checking the ledger and the balances");
  sqlite3* db = own.get();
  scan_unreadable_rows(ledger_exists_, [&](const UnreadableCheck& check) {
    if (check.table == UnreadableRow::Table::ledger)
      return check_whole_ledger(db, check.doing, visit,
                                [this] { return open_reader("checking the ledger and the balances"); });
    const std::string sql =
        check.table == UnreadableRow::Table::balance ? unreadable_balance_sql() : traced_settings_sql();
    SqliteStatement s = prepare_on(db, sql.c_str(), "preparing a statement of the liquidation");
    visit_unreadable_rows(check.table, CheckedRows{db, s.get(), check.doing}, visit);
  });
}

void SqliteLiquidation::for_each_duplicate_loan(const std::function<void(const DuplicateLoan&)>& visit) {
  SqliteConnection own = open_reader("looking for loans that MSP holds twice");
  sqlite3* db = own.get();
  SqliteStatement s = prepare_on(db, duplicate_loans_sql, "preparing a statement of the liquidation");
  if (scope_.filter.employee) bind_sqlite_text(s.get(), 1, *scope_.filter.employee);
  for (int rc; (rc = sqlite3_step(s.get())) != SQLITE_DONE;) {
    if (rc != SQLITE_ROW) throw StoreError("looking for loans that MSP holds twice: " + outside::sqlite_failure(db));
    // A key of binary data reads as text here; its loans are refused anyway.
    visit({column_bytes(s.get(), 0), column_bytes(s.get(), 1), sqlite3_column_int64(s.get(), 2)});
  }
}

void SqliteLiquidation::for_each_duplicate_balance(const std::function<void(const DuplicateBalance&)>& visit) {
  SqliteConnection own = open_reader("looking for balances that BALANCES holds twice");
  sqlite3* db = own.get();
  SqliteStatement s = prepare_on(db, duplicate_balances_sql, "preparing a statement of the liquidation");
  for (int rc; (rc = sqlite3_step(s.get())) != SQLITE_DONE;) {
    if (rc != SQLITE_ROW)
      throw StoreError("looking for balances that BALANCES holds twice: " + outside::sqlite_failure(db));
    visit({column_bytes(s.get(), 0), column_bytes(s.get(), 1), sqlite3_column_int64(s.get(), 2)});
  }
}

std::unique_ptr<LoanCursor> SqliteLiquidation::loans() {
  try {
    return std::make_unique<SqliteLoanCursor>(db_, scope_.filter);
  } catch (const std::runtime_error& e) {
    throw StoreError(std::string("reading the loans of MSP: ") + e.what());
  }
}

std::unique_ptr<LoanCursor> SqliteLiquidation::loans_apart() {
  SqliteConnection own = open_reader("reading the loans of MSP");
  try {
    return std::make_unique<LoanCursorOnOwnConnection>(std::move(own), scope_.filter);
  } catch (const std::runtime_error& e) {
    throw StoreError(std::string("reading the loans of MSP: ") + e.what());
  }
}

SqliteConnection SqliteLiquidation::open_reader(const char* doing) const {
  SqliteConnection own;
  try {
    own = file_.open(SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
  } catch (const std::runtime_error& e) {
    throw StoreError(std::string(doing) + ": " + e.what());
  }
  sqlite3_busy_timeout(own.get(), outside::sqlite_lock_wait_ms);
  return own;
}

void SqliteLiquidation::delete_scope_rows() {
  SqliteStatement s = prepare("DELETE FROM TAB_N WHERE CPR_ID = ?1 AND TNM_ID = ?2 AND tarvos_loan_in_scope(EMPLEADO)");
  bind_sqlite_text(s.get(), 1, scope_.period_id);
  bind_sqlite_text(s.get(), 2, scope_.payroll_type_id);
  if (sqlite3_step(s.get()) != SQLITE_DONE) fail("deleting the previous rows of TAB_N");
  check_scope_rows_deleted(sqlite_scope_rows_left(db_, scope_));
}

SqliteStatement SqliteLiquidation::prepare_insert(int rows) {
  // Rows are written in the order of their VALUES, so that they take their
  // rowids in the order the run inserted them.
  std::string sql = "INSERT INTO TAB_N (CPR_ID, TNM_ID, EMPLEADO, N_PRESTAMO, SEQ, CPTO, VALOR) VALUES ";
  for (int r = 0; r < rows; ++r) {
    const int first = 3 + 5 * r;
    if (r > 0) sql += ", ";
    sql += "(?1, ?2";
    for (int p = first; p < first + 5; ++p) sql += ", ?" + std::to_string(p);
    sql += ')';
  }
  SqliteStatement insert = prepare(sql.c_str());
  bind_sqlite_text(insert.get(), 1, scope_.period_id);
  bind_sqlite_text(insert.get(), 2, scope_.payroll_type_id);
  return insert;
}

void SqliteLiquidation::bind_row(sqlite3_stmt* insert, int first_parameter, const PendingRow& row) {
  // The texts live until the step; SQLite need not copy them.
  const auto bind_kept_text = [&](int index, const std::string& text) {
    sqlite3_bind_text(insert, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  };
  bind_kept_text(first_parameter, row.employee);
  bind_kept_text(first_parameter + 1, row.loan);
  sqlite3_bind_int(insert, first_parameter + 2, row.seq);
  bind_kept_text(first_parameter + 3, row.concept_code);
  sqlite3_bind_double(insert, first_parameter + 4, row.amount);
}

void SqliteLiquidation::step_insert(sqlite3_stmt* insert) {
  const int rc = sqlite3_step(insert);
  sqlite3_reset(insert);
  if (rc != SQLITE_DONE) fail("writing TAB_N");
}

void SqliteLiquidation::insert_row(const ResultRow& row) {
  PendingRow& pending = pending_[static_cast<std::size_t>(pending_rows_)];
  pending.employee.assign(row.employee);
  pending.loan.assign(row.loan);
  pending.seq = row.seq;
  pending.concept_code.assign(row.concept_code);
  pending.amount = row.amount;
  written_.add(row.employee, row.loan, row.seq, row.concept_code, row.amount);
  if (++pending_rows_ < rows_per_batch) return;
  if (!batch_insert_) batch_insert_ = prepare_insert(rows_per_batch);
  for (int r = 0; r < rows_per_batch; ++r)
    bind_row(batch_insert_.get(), 3 + 5 * r, pending_[static_cast<std::size_t>(r)]);
  // Emptied first: after a failure the rows are not written again.
  pending_rows_ = 0;
  step_insert(batch_insert_.get());
}

void SqliteLiquidation::write_pending_rows() {
  const int rows = pending_rows_;
  pending_rows_ = 0;
  if (rows > 0 && !insert_) insert_ = prepare_insert(1);
  for (int r = 0; r < rows; ++r) {
    bind_row(insert_.get(), 3, pending_[static_cast<std::size_t>(r)]);
    step_insert(insert_.get());
  }
}

std::string SqliteLiquidation::record_run(const RunRecord& record) {
  try {
    return add_sqlite_run_record(db_, record);
  } catch (const std::runtime_error& e) {
    throw StoreError(std::string("recording the run in TARVOS_RUNS: ") + e.what());
  }
}

void SqliteLiquidation::commit() {
  write_pending_rows();
  check_scope_rows_kept(written_, read_sqlite_scope_rows(db_, scope_, written_.empty_copy()));
  insert_.reset();
  batch_insert_.reset();
  try {
    file_.check_still_at_path();
  } catch (const std::runtime_error& e) {
    throw StoreError(e.what());
  }
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail("committing TAB_N");
  open_ = false;
}

}  // namespace host
