#include "outside/engines/sqlite/database.h"

#include <strings.h>

#include <stdexcept>

#include "outside/engines/sqlite/values.h"
#include "outside/records/records.h"
#include "outside/runtime/field_store.h"

namespace outside {

// Among rows whose keys fold to the same, the first in the table's order is
// found: through the index on the folded keys, whose equal entries follow
// the rowid, and in a pass over the table alike.  The keys are bound
// already folded (folded_balance_key() folds as upper(rtrim(...)) does).
const char* const sqlite_balance_lookup_sql =
    "SELECT BALANCE FROM BALANCES WHERE upper(rtrim(CONCEPT)) = ?1 AND upper(rtrim(N_PRESTAMO)) = ?2 LIMIT 1";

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

// Binds a text that stays where it is until the statement is reset.
void bind_held_text(sqlite3_stmt* stmt, int index, std::string_view text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// Steps a one-row look-up; true when it found the row.
bool step_lookup(sqlite3* db, sqlite3_stmt* stmt) {
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw std::runtime_error(sqlite3_errmsg(db));
}

// What LIB is, as the module's statement finds it: the temporary schema's
// first, then the main one's, then an attached one's.
constexpr const char* ledger_kind_sql =
    "SELECT type, wr FROM pragma_table_list('LIB') ORDER BY schema <> 'temp', schema <> 'main'";

// Literal-free texts kept prepared at most; the module sends one.
constexpr std::size_t most_shared_ledger_statements = 8;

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
  for (sqlite3_stmt** s : {&setting_, &switch_, &balance_, &exact_balance_}) {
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
  ++counts_.statements;
  sqlite3_stmt* stmt = prepared(setting_, setting_sql);
  ResetOnExit reset{stmt};
  bind_text(stmt, 1, concept_code);
  bind_text(stmt, 2, name);
  if (!step_lookup(db_, stmt)) return std::nullopt;
  return column_text(stmt, 0, "SETTINGS.VALUE");
}

std::optional<std::string> SqliteDatabase::switch_value(std::string_view name) {
  if (snapshot_) return snapshot_->switch_value(name);
  ++counts_.statements;
  sqlite3_stmt* stmt = prepared(switch_, switch_sql);
  ResetOnExit reset{stmt};
  bind_text(stmt, 1, name);
  if (!step_lookup(db_, stmt)) return std::nullopt;
  return column_text(stmt, 0, "SWITCHES.VALUE");
}

std::optional<double> SqliteDatabase::balance(std::string_view concept_code, std::string_view loan) {
  // Only a read transaction in which this connection has written nothing
  // fixes what it sees: outside one another connection may change BALANCES
  // between two look-ups, and inside a write transaction this one may.
  if (!remember_balance_ || sqlite3_txn_state(db_, nullptr) != SQLITE_TXN_READ) {
    last_balance_.forget();
    return look_up_balance(concept_code, loan);
  }
  if (const std::optional<double>* remembered = last_balance_.find(concept_code, loan)) return *remembered;
  last_balance_.forget();
  const std::optional<double> value = look_up_balance(concept_code, loan);
  last_balance_.keep(concept_code, loan, value);
  return value;
}

std::optional<double> SqliteDatabase::look_up_balance(std::string_view concept_code, std::string_view loan) {
  ++counts_.statements;
  ++counts_.balance_lookups;
  sqlite3_stmt* stmt = unfolded_ ? prepared(exact_balance_, sqlite_exact_balance_lookup_sql)
                                 : prepared(balance_, sqlite_balance_lookup_sql);
  // The folded keys are kept in the connection's own buffers, which outlive
  // the step, so that a look-up allocates nothing once they have grown.
  fold_balance_key(concept_code, concept_key_);
  fold_balance_key(loan, loan_key_);
  ResetOnExit reset{stmt};
  bind_held_text(stmt, 1, concept_key_);
  bind_held_text(stmt, 2, loan_key_);
  if (unfolded_) {
    if (const std::optional<std::int64_t> place = unfolded_->first_place(concept_key_, loan_key_))
      sqlite3_bind_int64(stmt, 3, *place);
  }
  if (!step_lookup(db_, stmt)) return std::nullopt;
  return column_real(stmt, 0, "BALANCES.BALANCE");
}

void SqliteDatabase::finish_ledger() {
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

// A view, a virtual table or a table WITHOUT ROWID stores no order its rows
// can be read in (a view's rowid reads as NULL): its rows of one FECHA come
// in the order the plan reads them, which the run names.  Without LIB the
// statement goes as sent, to be refused as the module wrote it.
LedgerOrder SqliteDatabase::ledger_order() {
  sqlite3_stmt* kind = nullptr;
  LedgerOrder order = LedgerOrder::as_sent;
  if (sqlite3_prepare_v2(db_, ledger_kind_sql, -1, &kind, nullptr) == SQLITE_OK && sqlite3_step(kind) == SQLITE_ROW) {
    const unsigned char* kind_text = sqlite3_column_text(kind, 0);
    const std::string_view type = kind_text ? reinterpret_cast<const char*>(kind_text) : "";
    if (type == "view")
      unstored_ledger_order_ = "a view";
    else if (type == "virtual")
      unstored_ledger_order_ = "a virtual table";
    else if (sqlite3_column_int(kind, 1) != 0)
      unstored_ledger_order_ = "a table WITHOUT ROWID";
    order = type == "table" && sqlite3_column_int(kind, 1) == 0 ? LedgerOrder::by_date_stored : LedgerOrder::by_date;
  }
  sqlite3_finalize(kind);
  return order;
}

const SqliteDatabase::SharedLedgerStatement& SqliteDatabase::shared_ledger_statement(
    const std::string& literal_free_text) {
  for (const SharedLedgerStatement& shared : shared_ledger_)
    if (shared.literal_free_text == literal_free_text) return shared;
  // The statement a ledger read has under way is kept: ledger_text_run()
  // comes here while it steps.
  if (shared_ledger_.size() == most_shared_ledger_statements)
    std::erase_if(shared_ledger_, [this](const SharedLedgerStatement& shared) {
      if (ledger_shared_ && shared.statement == ledger_) return false;
      sqlite3_finalize(shared.statement);
      return true;
    });
  const auto prepare = [this](const std::string& text) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                           nullptr) == SQLITE_OK)
      return statement;
    sqlite3_finalize(statement);
    return static_cast<sqlite3_stmt*>(nullptr);
  };
  LedgerOrder order = literal_free_text == module_ledger_text(ParameterStyle::question_numbered) ? ledger_order()
                                                                                                 : LedgerOrder::as_sent;
  sqlite3_stmt* statement = prepare(in_ledger_order(literal_free_text, ParameterStyle::question_numbered, order));
  // A text whose order this engine made explicit and that would not prepare
  // goes as the module wrote it.
  if (statement == nullptr && order != LedgerOrder::as_sent) {
    order = LedgerOrder::as_sent;
    statement = prepare(literal_free_text);
  }
  return shared_ledger_.emplace_back(SharedLedgerStatement{literal_free_text, statement, order});
}

bool SqliteDatabase::start_shared_ledger(std::string_view sql) {
  if (!take_out_literals(sql, ParameterStyle::question_numbered, ledger_shape_)) return false;
  sqlite3_stmt* statement = shared_ledger_statement(ledger_shape_.text).statement;
  if (statement == nullptr ||
      sqlite3_bind_parameter_count(statement) != static_cast<int>(ledger_shape_.literals.size()))
    return false;
  // A bound text compares as the literal would: both are TEXT values with no
  // affinity of their own.  The literals stay in ledger_shape_ until the
  // next statement, which resets this one first.
  for (std::size_t i = 0; i < ledger_shape_.literals.size(); ++i)
    bind_held_text(statement, static_cast<int>(i + 1), ledger_shape_.literals[i]);
  ledger_ = statement;
  ledger_shared_ = true;
  return true;
}

std::string SqliteDatabase::ledger_text_run(std::string_view sql) {
  const std::optional<LiteralFreeStatement> shape = take_out_literals(sql, ParameterStyle::question_numbered);
  if (!shape) return std::string(sql);
  return in_ledger_order(sql, ParameterStyle::question_numbered, shared_ledger_statement(shape->text).order);
}

void SqliteDatabase::find_ledger_columns() {
  for (int i = 0, n = sqlite3_column_count(ledger_); i < n; ++i)
    ledger_columns_.see(i, sqlite3_column_name(ledger_, i));
}

std::string SqliteDatabase::ledger_statement(std::string_view sql) {
  finish_ledger();
  ++counts_.statements;
  ++counts_.ledger_statements;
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

}  // namespace outside
