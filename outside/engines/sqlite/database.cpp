#include "outside/engines/sqlite/database.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "outside/engines/literal_free_statement.h"
#include "outside/engines/sqlite/values.h"
#include "outside/records/records.h"
#include "outside/runtime/field_store.h"
#include "outside/runtime/text_ops.h"

namespace outside {

// Among rows whose keys fold to the same, the first in the table's order is
// found: through the index on the folded keys, whose equal entries follow
// the rowid, and in a pass over the table alike.
const char* const sqlite_balance_lookup_sql =
    "SELECT BALANCE FROM BALANCES WHERE upper(rtrim(CONCEPT)) = upper(rtrim(?1)) "
    "AND upper(rtrim(N_PRESTAMO)) = upper(rtrim(?2)) LIMIT 1";

// The first by rowid of two: a row found through the table's key by the
// folded keys that folds to them (a stored key already folded is found so;
// the column compares the bound text as it compares a stored one, with its
// affinity and collation), and the first row of UnfoldedBalanceKeys.
const char* const sqlite_exact_balance_lookup_sql =
    "SELECT BALANCE FROM BALANCES WHERE rowid IN ("
    "SELECT rowid FROM BALANCES WHERE CONCEPT = ?1 AND N_PRESTAMO = ?2 "
    "AND upper(rtrim(CONCEPT)) = ?1 AND upper(rtrim(N_PRESTAMO)) = ?2 "
    "UNION ALL SELECT ?3) ORDER BY rowid LIMIT 1";

namespace {

// Keys are matched with trailing blanks insignificant and ASCII case ignored;
// SQLite's upper() maps ASCII letters only and rtrim() removes blanks.
constexpr const char* setting_sql =
    "SELECT VALUE FROM SETTINGS WHERE upper(rtrim(CONCEPT)) = upper(rtrim(?1)) "
    "AND upper(rtrim(NAME)) = upper(rtrim(?2)) LIMIT 1";
constexpr const char* switch_sql = "SELECT VALUE FROM SWITCHES WHERE upper(rtrim(NAME)) = upper(rtrim(?1)) LIMIT 1";

void bind_text(sqlite3_stmt* stmt, int index, std::string_view text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Steps a one-row look-up; true when it found the row.
bool step_lookup(sqlite3* db, sqlite3_stmt* stmt) {
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw std::runtime_error(sqlite3_errmsg(db));
}

// Literal-free texts kept prepared at most; the module sends one.
constexpr std::size_t most_shared_ledger_statements = 8;

// The module's ledger statement with its two literals taken out
// (literal_free_statement.h): the only text the rows read ahead answer.
constexpr std::string_view module_ledger_text =
    "Select * from LIB  WHERE  LIB.EMPLEADO = ?1 AND  LIB.N_PRESTAMO = ?2 ORDER BY LIB.FECHA";

// The window's ledger rows in one ordered pass over LIB, from the
// window's first key to its last in the bytes' order, each loan's rows
// together and ordered by FECHA by SQLite, as the module's statement orders
// them.  Only where LIB's key columns compare by bytes (see ledger_passes):
// a row is then the loan's when its keys are texts of the loan's bytes, as
// the module's literals match them.
constexpr const char* ledger_ahead_sql =
    "SELECT * FROM LIB WHERE (EMPLEADO, N_PRESTAMO) >= (?1, ?2) AND (EMPLEADO, N_PRESTAMO) <= (?3, ?4) "
    "ORDER BY EMPLEADO, N_PRESTAMO, FECHA";

// Rows of LIB the pass reads for no loan of the window at most, for each
// loan of it, before it leaves the loans it has not reached to their
// statements: the window's loans may lie far apart (one shard's).
constexpr std::size_t most_rows_passed_by_a_loan = 8;

// Whether a column of LIB compares a text literal by its bytes: of TEXT
// affinity (the literal stays text and matches only a text, never a number
// or a blob) and of the BINARY collation.  The affinity is the declared
// type's, by SQLite's rules.
bool compares_by_bytes(sqlite3* db, const char* column) {
  const char* type = nullptr;
  const char* collation = nullptr;
  if (sqlite3_table_column_metadata(db, nullptr, "LIB", column, &type, &collation, nullptr, nullptr, nullptr) !=
      SQLITE_OK)
    return false;
  std::string declared = type == nullptr ? "" : type;
  for (char& c : declared) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const bool text = declared.find("INT") == std::string::npos &&
                    (declared.find("CHAR") != std::string::npos || declared.find("CLOB") != std::string::npos ||
                     declared.find("TEXT") != std::string::npos);
  return text && collation != nullptr && strcasecmp(collation, "BINARY") == 0;
}

// Whether two FECHA values may sort as equal: only two texts of other bytes
// under the BINARY collation, values of two storage classes, two numbers of
// other values or two blobs of other bytes surely do not.
bool may_tie(sqlite3_value* a, sqlite3_value* b, bool binary) {
  const int type_a = sqlite3_value_type(a), type_b = sqlite3_value_type(b);
  const auto numeric = [](int type) { return type == SQLITE_INTEGER || type == SQLITE_FLOAT; };
  if (numeric(type_a) && numeric(type_b)) return sqlite3_value_double(a) == sqlite3_value_double(b);
  if (type_a != type_b) return false;
  if (type_a == SQLITE_NULL) return true;
  if (type_a == SQLITE_TEXT && !binary) return true;
  const void* bytes_a = type_a == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(a)) : sqlite3_value_blob(a);
  const void* bytes_b = type_a == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(b)) : sqlite3_value_blob(b);
  const int size = sqlite3_value_bytes(a);
  return size == sqlite3_value_bytes(b) && (size == 0 || std::memcmp(bytes_a, bytes_b, std::size_t(size)) == 0);
}

// The window's balances, each found by the look-up's own folded keys.
constexpr const char* balances_ahead_head = "WITH k(o, c, n) AS (VALUES ";
constexpr const char* balances_ahead_tail =
    ") SELECT k.o, b.BALANCE FROM k CROSS JOIN BALANCES b WHERE upper(rtrim(b.CONCEPT)) = upper(rtrim(k.c)) "
    "AND upper(rtrim(b.N_PRESTAMO)) = upper(rtrim(k.n))";

struct ResetOnExit {
  sqlite3_stmt* stmt;
  ~ResetOnExit() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
};

}  // namespace

SqliteDatabase::SqliteDatabase(sqlite3* connection) : db_(connection) {}

SqliteDatabase::~SqliteDatabase() { forget_statements(); }

void SqliteDatabase::forget_statements() {
  last_balance_.forget();
  finish_ledger();
  forget_read_ahead();
  for (sqlite3_stmt** s : {&setting_, &switch_, &balance_, &exact_balance_, &ledger_ahead_, &balances_ahead_}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
  for (const SharedLedgerStatement& shared : shared_ledger_) sqlite3_finalize(shared.statement);
  shared_ledger_.clear();
}

sqlite3_stmt* SqliteDatabase::prepared(sqlite3_stmt*& slot, const char* sql) {
  if (slot == nullptr && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db_));
  return slot;
}

std::optional<std::string> SqliteDatabase::setting(std::string_view concept_code, std::string_view name) {
  if (snapshot_) return snapshot_->setting(concept_code, name);
  sqlite3_stmt* stmt = prepared(setting_, setting_sql);
  ResetOnExit reset{stmt};
  ++counts_.statements;
  bind_text(stmt, 1, concept_code);
  bind_text(stmt, 2, name);
  if (!step_lookup(db_, stmt)) return std::nullopt;
  return column_text(stmt, 0, "SETTINGS.VALUE");
}

std::optional<std::string> SqliteDatabase::switch_value(std::string_view name) {
  if (snapshot_) return snapshot_->switch_value(name);
  sqlite3_stmt* stmt = prepared(switch_, switch_sql);
  ResetOnExit reset{stmt};
  ++counts_.statements;
  bind_text(stmt, 1, name);
  if (!step_lookup(db_, stmt)) return std::nullopt;
  return column_text(stmt, 0, "SWITCHES.VALUE");
}

std::optional<double> SqliteDatabase::balance(std::string_view concept_code, std::string_view loan) {
  // Only a read transaction in which this connection has written nothing
  // fixes what it sees: outside one another connection may change BALANCES
  // between two look-ups, and inside a write transaction this one may.
  if (!reads_one_payroll()) {
    last_balance_.forget();
    return look_up_balance(concept_code, loan);
  }
  if (const std::optional<double>* remembered = last_balance_.find(concept_code, loan)) return *remembered;
  last_balance_.forget();
  const LoanReadAhead* ahead = find_ahead([&](const LoanReadAhead& a) {
    return a.balance_answered && a.keys->capital_concept == concept_code && a.keys->balance_loan == loan;
  });
  const std::optional<double> value = ahead ? ahead->balance : look_up_balance(concept_code, loan);
  last_balance_.keep(concept_code, loan, value);
  return value;
}

// Only a read transaction in which this connection has written nothing,
// kept by the caller for as long as it remembers, fixes what it sees.
bool SqliteDatabase::reads_one_payroll() const {
  return remember_balance_ && sqlite3_txn_state(db_, nullptr) == SQLITE_TXN_READ;
}

std::optional<double> SqliteDatabase::look_up_balance(std::string_view concept_code, std::string_view loan) {
  sqlite3_stmt* stmt = unfolded_ ? prepared(exact_balance_, sqlite_exact_balance_lookup_sql)
                                 : prepared(balance_, sqlite_balance_lookup_sql);
  ResetOnExit reset{stmt};
  ++counts_.statements;
  ++counts_.balance_lookups;
  if (unfolded_) {
    const std::string concept_key = folded_balance_key(concept_code);
    const std::string loan_key = folded_balance_key(loan);
    bind_text(stmt, 1, concept_key);
    bind_text(stmt, 2, loan_key);
    if (const std::optional<std::int64_t> place = unfolded_->first_place(concept_key, loan_key))
      sqlite3_bind_int64(stmt, 3, *place);
  } else {
    bind_text(stmt, 1, concept_code);
    bind_text(stmt, 2, loan);
  }
  if (!step_lookup(db_, stmt)) return std::nullopt;
  return column_real(stmt, 0, "BALANCES.BALANCE");
}

void SqliteDatabase::finish_ledger() {
  answering_ledger_ = false;
  if (ledger_shared_) {
    sqlite3_reset(ledger_);
    sqlite3_clear_bindings(ledger_);
  } else {
    sqlite3_finalize(ledger_);
  }
  ledger_ = nullptr;
  ledger_shared_ = false;
  ledger_columns_ = {};
}

sqlite3_stmt* SqliteDatabase::shared_ledger_statement(const std::string& literal_free_text) {
  for (const SharedLedgerStatement& shared : shared_ledger_)
    if (shared.literal_free_text == literal_free_text) return shared.statement;
  if (shared_ledger_.size() == most_shared_ledger_statements) {
    for (const SharedLedgerStatement& shared : shared_ledger_) sqlite3_finalize(shared.statement);
    shared_ledger_.clear();
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db_, literal_free_text.c_str(), static_cast<int>(literal_free_text.size()),
                         SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
  shared_ledger_.push_back({literal_free_text, statement});
  return statement;
}

bool SqliteDatabase::start_shared_ledger(std::string_view sql) {
  const std::optional<LiteralFreeStatement> shape = take_out_literals(sql, ParameterStyle::question_numbered);
  if (!shape) return false;
  sqlite3_stmt* statement = shared_ledger_statement(shape->text);
  if (statement == nullptr || sqlite3_bind_parameter_count(statement) != static_cast<int>(shape->literals.size()))
    return false;
  // A bound text compares as the literal would: both are TEXT values with no
  // affinity of their own.
  for (std::size_t i = 0; i < shape->literals.size(); ++i)
    bind_text(statement, static_cast<int>(i + 1), shape->literals[i]);
  ledger_ = statement;
  ledger_shared_ = true;
  return true;
}

void SqliteDatabase::find_ledger_columns() {
  for (int i = 0, n = sqlite3_column_count(ledger_); i < n; ++i)
    ledger_columns_.see(i, sqlite3_column_name(ledger_, i));
}

std::string SqliteDatabase::ledger_statement(std::string_view sql) {
  finish_ledger();
  if (answer_ledger_ahead(sql)) return {};
  ++counts_.ledger_statements;
  ++counts_.statements;
  // A text the shared way cannot prepare goes the as-sent way, so that its
  // refusal is the engine's message for the text as sent.
  if (start_shared_ledger(sql)) {
    find_ledger_columns();
    return {};
  }
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &ledger_, nullptr) != SQLITE_OK) {
    std::string error = sqlite3_errmsg(db_);
    finish_ledger();
    return error.empty() ? std::string("the statement was rejected") : error;
  }
  if (ledger_ == nullptr) return "the statement is empty";
  find_ledger_columns();
  return {};
}

bool SqliteDatabase::ledger_next(LIBRecord& row) {
  if (answering_ledger_) {
    if (answered_next_ == answered_end_) {
      finish_ledger();
      return false;
    }
    row = ledger_rows_ahead_[answered_next_++];
    return true;
  }
  if (ledger_ == nullptr) return false;
  const int rc = sqlite3_step(ledger_);
  if (rc == SQLITE_DONE) {
    finish_ledger();
    return false;
  }
  if (rc != SQLITE_ROW) {
    std::string error = sqlite3_errmsg(db_);
    finish_ledger();
    throw std::runtime_error("reading the ledger: " + error);
  }
  row.Valor = ledger_columns_.valor < 0 ? 0 : column_real(ledger_, ledger_columns_.valor, "LIB.VALOR");
  row.Vlr_Desc = ledger_columns_.vlr_desc < 0 ? 0 : column_real(ledger_, ledger_columns_.vlr_desc, "LIB.VLR_DESC");
  // The reference is stored straight from the statement's row, without a copy.
  const std::string_view ref =
      ledger_columns_.ref < 0 ? std::string_view() : column_text_view(ledger_, ledger_columns_.ref, "LIB.REF");
  store_text_field(row.Ref, ref, "LIB.REF");
  return true;
}

void SqliteDatabase::forget_read_ahead() {
  window_.clear();
  ahead_.clear();
  last_found_ = 0;
  ledger_rows_ahead_.clear();
}

// The balances' read-ahead for at least `loans` loans: the keys of loan o
// bound at ?2o-1 and ?2o, the keys past the window left NULL.
sqlite3_stmt* SqliteDatabase::balances_ahead_statement(std::size_t loans) {
  sqlite3_stmt*& slot = balances_ahead_;
  std::size_t& capacity = balances_ahead_capacity_;
  if (slot != nullptr && capacity >= loans) return slot;
  sqlite3_finalize(slot);
  slot = nullptr;
  capacity = 0;
  std::string sql = balances_ahead_head;
  for (std::size_t o = 1; o <= loans; ++o) {
    if (o > 1) sql += ", ";
    sql += "(" + std::to_string(o) + ", ?" + std::to_string(2 * o - 1) + ", ?" + std::to_string(2 * o) + ")";
  }
  sql += balances_ahead_tail;
  // A payroll whose BALANCES the statement cannot read leaves the balances
  // to the module's look-ups.
  if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &slot, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(slot);
    slot = nullptr;
    return nullptr;
  }
  capacity = loans;
  return slot;
}

// Only inside the read transaction the caller keeps for the whole run are
// rows read for later statements those the statements would read.  A
// statement of the read-ahead that fails leaves its part of the window to
// the module's own statements, which meet the failure where it stands.
void SqliteDatabase::read_ahead(std::span<const LoanAhead> loans) {
  finish_ledger();
  forget_read_ahead();
  if (!reads_ahead_ || loans.empty() || !reads_one_payroll()) return;
  window_.assign(loans.begin(), loans.end());
  ahead_.reserve(window_.size());
  for (const LoanAhead& loan : window_) ahead_.push_back({&loan});
  try {
    const bool ledger = read_ledger_ahead();
    const bool balances = read_balances_ahead();
    if (!ledger && !balances) forget_read_ahead();
  } catch (const std::exception&) {
    forget_read_ahead();
  }
}

// Whether the window's ledger is read in one ordered pass: LIB's key
// columns compare by bytes, the file's texts are UTF-8 (the pass's order is
// then the order of the keys' bytes) and an index gives the pass its order
// without a pass over the whole table.  Read once: the connection reads one
// payroll for as long as it reads ahead.
bool SqliteDatabase::ledger_passes() {
  if (ledger_passes_) return *ledger_passes_;
  ledger_passes_ = false;
  const char* collation = nullptr;
  if (!compares_by_bytes(db_, "EMPLEADO") || !compares_by_bytes(db_, "N_PRESTAMO") ||
      sqlite3_table_column_metadata(db_, nullptr, "LIB", "FECHA", nullptr, &collation, nullptr, nullptr, nullptr) !=
          SQLITE_OK)
    return false;
  fecha_binary_ = collation != nullptr && strcasecmp(collation, "BINARY") == 0;
  sqlite3_stmt* stmt = nullptr;
  ++counts_.statements;
  if (sqlite3_prepare_v2(db_, "PRAGMA encoding", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW &&
      std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) == "UTF-8") {
    sqlite3_finalize(stmt);
    stmt = nullptr;
    const std::string plan = std::string("EXPLAIN QUERY PLAN ") + ledger_ahead_sql;
    ++counts_.statements;
    if (sqlite3_prepare_v2(db_, plan.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
      bool searched = false, sorted = false;
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 3);
        const std::string_view detail = text == nullptr ? "" : reinterpret_cast<const char*>(text);
        searched |= detail.starts_with("SEARCH LIB ");
        sorted |= detail.find("TEMP B-TREE") != std::string_view::npos;
      }
      ledger_passes_ = searched && !sorted;
    }
  }
  sqlite3_finalize(stmt);
  return *ledger_passes_;
}

bool SqliteDatabase::read_ledger_ahead() {
  if (!ledger_passes()) return false;
  const auto key = [&](std::size_t i) {
    return std::pair<std::string_view, std::string_view>(window_[i].employee, window_[i].loan);
  };
  std::vector<std::size_t> order(window_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
  sqlite3_stmt* stmt = prepared(ledger_ahead_, ledger_ahead_sql);
  ResetOnExit reset{stmt};
  bind_text(stmt, 1, window_[order.front()].employee);
  bind_text(stmt, 2, window_[order.front()].loan);
  bind_text(stmt, 3, window_[order.back()].employee);
  bind_text(stmt, 4, window_[order.back()].loan);
  LedgerColumns columns;
  int employee = -1, loan_number = -1, fecha = -1;
  for (int i = 0, n = sqlite3_column_count(stmt); i < n; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    columns.see(i, name);
    if (strcasecmp(name, "EMPLEADO") == 0) employee = i;
    if (strcasecmp(name, "N_PRESTAMO") == 0) loan_number = i;
    if (strcasecmp(name, "FECHA") == 0) fecha = i;
  }
  if (employee < 0 || loan_number < 0 || fecha < 0) return false;
  for (LoanReadAhead& loan : ahead_) loan.ledger_answered = true;
  ++counts_.statements;
  // The FECHA of the loan's last counted row (a reference and an amount
  // above zero): the module sums those rows in the order they come, which
  // among equal FECHA is the plan's, not the sort's, so that a loan with two
  // that may sort as equal goes by its own statement.  So does a loan with a
  // row that would not read: its statement meets it where it stands.
  std::unique_ptr<sqlite3_value, void (*)(sqlite3_value*)> counted_fecha(nullptr, sqlite3_value_free);
  std::size_t next = 0;  // in `order`, the first loan whose rows have not all passed
  LoanReadAhead* current = nullptr;
  std::size_t passed = 0;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const bool texts =
        sqlite3_column_type(stmt, employee) == SQLITE_TEXT && sqlite3_column_type(stmt, loan_number) == SQLITE_TEXT;
    const std::pair<std::string_view, std::string_view> row_key =
        texts ? std::pair(column_text_view(stmt, employee, "LIB.EMPLEADO"),
                          column_text_view(stmt, loan_number, "LIB.N_PRESTAMO"))
              : std::pair<std::string_view, std::string_view>();
    while (texts && next < order.size() && key(order[next]) < row_key) ++next;
    if (!texts || next == order.size() || key(order[next]) != row_key) {
      if (++passed <= most_rows_passed_by_a_loan * window_.size()) continue;
      // Loans the pass has not reached yet, or not passed, go by their statements.
      for (std::size_t i = next; i < order.size(); ++i) ahead_[order[i]].ledger_answered = false;
      rc = SQLITE_DONE;
      break;
    }
    LoanReadAhead& loan = ahead_[order[next]];
    if (&loan != current) {
      current = &loan;
      counted_fecha.reset();
      loan.first_ledger_row = loan.end_ledger_row = ledger_rows_ahead_.size();
    }
    if (!loan.ledger_answered) continue;
    LIBRecord& row = ledger_rows_ahead_.emplace_back();
    try {
      row.Valor = columns.valor < 0 ? 0 : column_real(stmt, columns.valor, "LIB.VALOR");
      row.Vlr_Desc = columns.vlr_desc < 0 ? 0 : column_real(stmt, columns.vlr_desc, "LIB.VLR_DESC");
      store_text_field(row.Ref, columns.ref < 0 ? std::string_view() : column_text_view(stmt, columns.ref, "LIB.REF"),
                       "LIB.REF");
    } catch (const std::invalid_argument&) {
      loan.ledger_answered = false;
      continue;
    }
    loan.end_ledger_row = ledger_rows_ahead_.size();
    if (runtime::is_blank(row.Ref.view()) || !(row.Valor > 0)) continue;
    sqlite3_value* date = sqlite3_column_value(stmt, fecha);
    if (counted_fecha && may_tie(counted_fecha.get(), date, fecha_binary_)) loan.ledger_answered = false;
    counted_fecha.reset(sqlite3_value_dup(date));
    if (!counted_fecha) loan.ledger_answered = false;
  }
  if (rc != SQLITE_DONE) {
    for (LoanReadAhead& loan : ahead_) loan.ledger_answered = false;
    ledger_rows_ahead_.clear();
    return false;
  }
  // A loan the window holds twice has the rows of its first.
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (key(order[i]) != key(order[i - 1])) continue;
    const LoanReadAhead& first = ahead_[order[i - 1]];
    LoanReadAhead& again = ahead_[order[i]];
    again.first_ledger_row = first.first_ledger_row;
    again.end_ledger_row = first.end_ledger_row;
    again.ledger_answered = first.ledger_answered;
  }
  return true;
}

// Only where the look-up goes by the folded keys: through the table's key
// and the unfolded keys it goes by its statement, one a loan.
bool SqliteDatabase::read_balances_ahead() {
  if (unfolded_) return false;
  sqlite3_stmt* stmt = balances_ahead_statement(window_.size());
  if (stmt == nullptr) return false;
  ResetOnExit reset{stmt};
  for (std::size_t i = 0; i < window_.size(); ++i) {
    bind_text(stmt, static_cast<int>(2 * i + 1), window_[i].capital_concept);
    bind_text(stmt, static_cast<int>(2 * i + 2), window_[i].balance_loan);
  }
  for (LoanReadAhead& loan : ahead_) loan.balance_answered = true;
  ++counts_.statements;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    LoanReadAhead& loan = ahead_[static_cast<std::size_t>(sqlite3_column_int64(stmt, 0) - 1)];
    // Keys that two rows fold to: the look-up's LIMIT 1 chooses, by the
    // table's order, and goes by its statement; so does a balance that
    // would not read.
    if (loan.balance) {
      loan.balance_answered = false;
      continue;
    }
    try {
      loan.balance = column_real(stmt, 1, "BALANCES.BALANCE");
    } catch (const std::invalid_argument&) {
      loan.balance_answered = false;
    }
  }
  if (rc == SQLITE_DONE) return true;
  for (LoanReadAhead& loan : ahead_) loan.balance_answered = false;
  return false;
}

// The loan of the window that `asked` takes, looked for first where the
// last one was found: the module asks for the loans in the window's order.
template <typename Asked>
SqliteDatabase::LoanReadAhead* SqliteDatabase::find_ahead(Asked asked) {
  for (std::size_t i = 0; i < ahead_.size(); ++i) {
    const std::size_t at = (last_found_ + i) % ahead_.size();
    if (!asked(ahead_[at])) continue;
    last_found_ = at;
    return &ahead_[at];
  }
  return nullptr;
}

bool SqliteDatabase::answer_ledger_ahead(std::string_view sql) {
  if (ahead_.empty() || !reads_one_payroll()) return false;
  const std::optional<LiteralFreeStatement> shape = take_out_literals(sql, ParameterStyle::question_numbered);
  if (!shape || shape->text != module_ledger_text) return false;
  const LoanReadAhead* ahead = find_ahead([&](const LoanReadAhead& a) {
    return a.ledger_answered && a.keys->employee == shape->literals[0] && a.keys->loan == shape->literals[1];
  });
  if (ahead == nullptr) return false;
  answered_next_ = ahead->first_ledger_row;
  answered_end_ = ahead->end_ledger_row;
  answering_ledger_ = true;
  return true;
}

}  // namespace outside
