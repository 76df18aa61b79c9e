#include "outside/engines/postgres/database.h"

#include <strings.h>

#include <atomic>
#include <stdexcept>
#include <utility>

#include "outside/engines/postgres/errors.h"
#include "outside/engines/postgres/values.h"
#include "outside/records/records.h"
#include "outside/runtime/field_store.h"

namespace outside {

// Among rows whose keys fold to the same, the first in the table's order is
// found: through the index on the folded keys, whose equal entries follow
// the rows' places in the table, and in a pass over the table alike.
const char* const postgres_balance_lookup_sql =
    R"(SELECT BALANCE FROM BALANCES )"
    R"(WHERE upper(rtrim(CONCEPT, ' ') COLLATE "C") = upper(rtrim($1::text, ' ') COLLATE "C") )"
    R"(AND upper(rtrim(N_PRESTAMO, ' ') COLLATE "C") = upper(rtrim($2::text, ' ') COLLATE "C") LIMIT 1)";

// The first by ctid of two: a row found through the table's key by the
// folded keys that folds to them, and the first row of UnfoldedBalanceKeys.
// The untyped keys resolve to the columns' types, so that the key's index
// serves and a char(n) key matches with trailing blanks insignificant, as a
// literal would; a stored key already folded is found so.
const char* const postgres_exact_balance_lookup_sql =
    R"(SELECT BALANCE FROM ()"
    R"(SELECT ctid AS place, BALANCE FROM BALANCES WHERE CONCEPT = $1 AND N_PRESTAMO = $2 )"
    R"(AND upper(rtrim(CONCEPT, ' ') COLLATE "C") = $3::text AND upper(rtrim(N_PRESTAMO, ' ') COLLATE "C") = $4::text )"
    R"(UNION ALL SELECT ctid, BALANCE FROM BALANCES WHERE ctid = $5::tid) AS candidates ORDER BY place LIMIT 1)";

namespace {

// Keys are matched with trailing blanks insignificant and ASCII case ignored,
// as on SQLite.  rtrim(x, ' ') removes blanks only; upper() under the C
// collation maps a-z only, whatever the database's locale (under a Unicode
// locale it would map ñ to Ñ as well).
constexpr const char* setting_sql =
    R"(SELECT VALUE FROM SETTINGS )"
    R"(WHERE upper(rtrim(CONCEPT, ' ') COLLATE "C") = upper(rtrim($1::text, ' ') COLLATE "C") )"
    R"(AND upper(rtrim(NAME, ' ') COLLATE "C") = upper(rtrim($2::text, ' ') COLLATE "C") LIMIT 1)";
constexpr const char* switch_sql =
    R"(SELECT VALUE FROM SWITCHES )"
    R"(WHERE upper(rtrim(NAME, ' ') COLLATE "C") = upper(rtrim($1::text, ' ') COLLATE "C") LIMIT 1)";

// The session every statement of the engine relies on:
// - standard_conforming_strings: a backslash inside a literal is a plain
//   character, as FNSQLFMT assumes when it doubles quotes only; with it off,
//   a code ending in a backslash would end the literal early;
// - client_encoding UTF8: codes travel as the bytes they are; in encodings
//   such as SJIS or GBK a multi-byte character may hold a backslash byte;
// - extra_float_digits 3: reals in text results carry round-trip digits.
constexpr const char* session_sql =
    "SET standard_conforming_strings = on; SET client_encoding = 'UTF8'; SET extra_float_digits = 3";

// A shared ledger statement is planned for its bound values at every run
// (a custom plan), as the text with its literals would be: a plan made once
// for any values might read a loan's rows of one date in another order.
// The setting exists from PostgreSQL 12 on; older servers get every text as
// it stands.
constexpr const char* custom_plans_sql = "SET plan_cache_mode = force_custom_plan";
constexpr int first_version_with_custom_plans = 120000;

// What LIB is, as the module's statement finds it through the search_path.
constexpr const char* ledger_kind_sql = "SELECT relkind::text FROM pg_class WHERE oid = to_regclass('LIB')";

// Literal-free texts kept prepared at most; the module sends one.
constexpr std::size_t most_shared_ledger_statements = 8;

// Numbers the shared statements' names across the process, so that an
// engine never meets a name an earlier engine on its connection left.
std::atomic<long> ledger_statements_named{0};

bool parameter_is(PGconn* conn, const char* name, std::string_view expected) {
  const char* value = PQparameterStatus(conn, name);
  return value != nullptr && expected == value;
}

// Text parameters travel NUL-terminated: a key holding a NUL would be cut
// short and could match another key.  A snapshot refuses it as well.
void refuse_nul_keys(const char* table, std::string_view first, std::string_view second) {
  if (first.find('\0') != std::string_view::npos || second.find('\0') != std::string_view::npos)
    throw std::invalid_argument(std::string("reading ") + table + ": a key holds a NUL character");
}

bool already_prepared(const PGresult* result) {
  const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  return state != nullptr && std::string_view(state) == "42P05";
}

}  // namespace

PostgresDatabase::PostgresDatabase(PGconn* connection)
    : conn_(connection),
      setting_{"tarvos_setting", "SETTINGS", setting_sql, 2, false},
      switch_{"tarvos_switch", "SWITCHES", switch_sql, 1, false},
      balance_{"tarvos_balance", "BALANCES", postgres_balance_lookup_sql, 2, false},
      exact_balance_{"tarvos_exact_balance", "BALANCES", postgres_exact_balance_lookup_sql, 5, false},
      read_ahead_(connection, counts_) {
  if (PQstatus(conn_) != CONNECTION_OK)
    throw std::runtime_error("the payroll database connection is not open: " + failure_text(conn_, nullptr));
  // A SET inside a transaction that is then rolled back would be undone.
  if (PQtransactionStatus(conn_) != PQTRANS_IDLE)
    throw std::invalid_argument("the payroll database connection is inside a transaction");
  // One string, one round trip: its statements run in order, and the first
  // that fails stops the rest.
  shares_ledger_statements_ = PQserverVersion(conn_) >= first_version_with_custom_plans;
  const std::string sql = shares_ledger_statements_ ? std::string(session_sql) + "; " + custom_plans_sql : session_sql;
  PostgresResult result(PQexec(conn_, sql.c_str()));
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
    throw std::runtime_error("setting up the payroll database session: " + failure_text(conn_, result.get()));
}

PostgresDatabase::~PostgresDatabase() {
  finish_ledger();
  // The connection may serve another engine, which must not meet them.
  if (PQstatus(conn_) != CONNECTION_OK || PQtransactionStatus(conn_) != PQTRANS_IDLE) return;
  try {
    forget_shared_ledger(0, shared_ledger_.size());
  } catch (const std::runtime_error&) {
    // The connection failed; its statements went with it.
  }
}

PostgresResult PostgresDatabase::run_lookup(Lookup& lookup,
                                            std::initializer_list<std::optional<std::string_view>> values) {
  finish_ledger();
  if (!lookup.prepared) {
    ++counts_.statements;
    PostgresResult prepared(PQprepare(conn_, lookup.name, lookup.sql, lookup.parameters, nullptr));
    // An earlier engine on this connection may have prepared the same text.
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK && !already_prepared(prepared.get()))
      throw std::runtime_error(std::string("reading ") + lookup.table + ": " + failure_text(conn_, prepared.get()));
    lookup.prepared = true;
  }
  // Text parameters travel NUL-terminated: a key holding a NUL would be cut
  // short and could match another key.
  std::vector<std::string> texts;
  texts.reserve(values.size());  // never moved: parameters point into them
  std::vector<const char*> parameters;
  for (const std::optional<std::string_view>& value : values) {
    if (!value) {
      parameters.push_back(nullptr);
      continue;
    }
    if (value->find('\0') != std::string_view::npos)
      throw std::invalid_argument(std::string("reading ") + lookup.table + ": a key holds a NUL character");
    parameters.push_back(texts.emplace_back(*value).c_str());
  }
  ++counts_.statements;
  PostgresResult result(PQexecPrepared(conn_, lookup.name, lookup.parameters, parameters.data(), nullptr, nullptr, 0));
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
    throw std::runtime_error(std::string("reading ") + lookup.table + ": " + failure_text(conn_, result.get()));
  return result;
}

std::optional<std::string> PostgresDatabase::setting(std::string_view concept_code, std::string_view name) {
  if (snapshot_) {
    refuse_nul_keys(setting_.table, concept_code, name);
    return snapshot_->setting(concept_code, name);
  }
  PostgresResult result = run_lookup(setting_, {concept_code, name});
  if (PQntuples(result.get()) == 0) return std::nullopt;
  return field_text(result.get(), 0, 0);
}

std::optional<std::string> PostgresDatabase::switch_value(std::string_view name) {
  if (snapshot_) {
    refuse_nul_keys(switch_.table, name, {});
    return snapshot_->switch_value(name);
  }
  PostgresResult result = run_lookup(switch_, {name});
  if (PQntuples(result.get()) == 0) return std::nullopt;
  return field_text(result.get(), 0, 0);
}

std::optional<double> PostgresDatabase::balance(std::string_view concept_code, std::string_view loan) {
  finish_ledger();
  const bool fixed = remember_balance_ && PQtransactionStatus(conn_) == PQTRANS_INTRANS;
  if (fixed)
    if (const std::optional<double>* remembered = last_balance_.find(concept_code, loan)) return *remembered;
  last_balance_.forget();
  std::optional<double> ahead;
  if (fixed && read_ahead_.balance(concept_code, loan, ahead)) {
    last_balance_.keep(concept_code, loan, ahead);
    return ahead;
  }
  ++counts_.balance_lookups;
  PostgresResult result;
  if (unfolded_) {
    const std::string concept_key = folded_balance_key(concept_code);
    const std::string loan_key = folded_balance_key(loan);
    const std::optional<std::int64_t> place = unfolded_->first_place(concept_key, loan_key);
    const std::optional<std::string> tid = place ? std::optional(tid_text(*place)) : std::nullopt;
    result = run_lookup(exact_balance_, {concept_key, loan_key, concept_key, loan_key, tid});
  } else {
    result = run_lookup(balance_, {concept_code, loan});
  }
  std::optional<double> value;
  if (PQntuples(result.get()) > 0) value = field_real(result.get(), 0, 0, "BALANCES.BALANCE");
  if (fixed) last_balance_.keep(concept_code, loan, value);
  return value;
}

void PostgresDatabase::require_safe_session() const {
  if (!parameter_is(conn_, "standard_conforming_strings", "on") || !parameter_is(conn_, "client_encoding", "UTF8"))
    throw std::runtime_error(
        "the payroll database session no longer reads quoted codes as plain literals "
        "(standard_conforming_strings or client_encoding was changed); the ledger statement was not sent");
}

PostgresResult PostgresDatabase::next_ledger_result() {
  PostgresResult result(PQgetResult(conn_));
  if (!result) ledger_streaming_ = false;
  return result;
}

void PostgresDatabase::finish_ledger() {
  answering_ledger_ = false;
  ledger_rows_.reset();
  ledger_row_ = 0;
  ledger_columns_ = {};
  // What is left of a statement is read to its end, so that the connection
  // is free for the next one.  A COPY would otherwise never end.
  while (ledger_streaming_) {
    PostgresResult rest = next_ledger_result();
    const ExecStatusType status = PQresultStatus(rest.get());
    if (status == PGRES_COPY_IN) {
      PQputCopyEnd(conn_, "a ledger statement only reads rows");
    } else if (status == PGRES_COPY_OUT) {
      char* data = nullptr;
      while (PQgetCopyData(conn_, &data, 0) > 0) PQfreemem(data);
    }
  }
}

void PostgresDatabase::restore_transaction_after_refusal() {
  if (begin_again_.empty() || PQtransactionStatus(conn_) != PQTRANS_INERROR) return;
  last_balance_.forget();
  for (const std::string& sql : {std::string("ROLLBACK"), begin_again_}) {
    ++counts_.statements;
    const PostgresResult done(PQexec(conn_, sql.c_str()));
    if (PQresultStatus(done.get()) != PGRES_COMMAND_OK)
      throw std::runtime_error("beginning the read again after a refused ledger statement: " +
                               failure_text(conn_, done.get()));
  }
}

void PostgresDatabase::forget_shared_ledger(std::size_t first, std::size_t end) {
  for (std::size_t i = first; i < end; ++i) {
    if (shared_ledger_[i].name.empty()) continue;
    const std::string sql = "DEALLOCATE " + shared_ledger_[i].name;
    ++counts_.statements;
    PostgresResult gone(PQexec(conn_, sql.c_str()));
    if (PQresultStatus(gone.get()) != PGRES_COMMAND_OK && server_failed(conn_, gone.get()))
      throw std::runtime_error("running the ledger statement: " + failure_text(conn_, gone.get()));
  }
  shared_ledger_.erase(shared_ledger_.begin() + static_cast<std::ptrdiff_t>(first),
                       shared_ledger_.begin() + static_cast<std::ptrdiff_t>(end));
}

std::size_t PostgresDatabase::shared_ledger_statement(const std::string& literal_free_text, int parameters) {
  for (std::size_t i = 0; i < shared_ledger_.size(); ++i)
    if (shared_ledger_[i].literal_free_text == literal_free_text) return i;
  if (shared_ledger_.size() == most_shared_ledger_statements) forget_shared_ledger(0, shared_ledger_.size());
  // Types left to the server (zero): each parameter resolves against its
  // column as the untyped literal did.
  std::string name = "tarvos_ledger_" + std::to_string(++ledger_statements_named);
  ++counts_.statements;
  PostgresResult prepared(PQprepare(conn_, name.c_str(), literal_free_text.c_str(), parameters, nullptr));
  if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
    if (server_failed(conn_, prepared.get()))
      throw std::runtime_error("running the ledger statement: " + failure_text(conn_, prepared.get()));
    restore_transaction_after_refusal();
    name.clear();
  }
  shared_ledger_.push_back({literal_free_text, std::move(name)});
  return shared_ledger_.size() - 1;
}

std::optional<std::size_t> PostgresDatabase::send_shared_ledger(std::string_view sql) {
  if (!shares_ledger_statements_) return std::nullopt;
  const std::optional<LiteralFreeStatement> shape = take_out_literals(sql, ParameterStyle::dollar_numbered);
  if (!shape) return std::nullopt;
  const int parameters = static_cast<int>(shape->literals.size());
  const std::size_t shared = shared_ledger_statement(shape->text, parameters);
  const std::string& name = shared_ledger_[shared].name;
  if (name.empty()) return std::nullopt;
  std::vector<const char*> values;
  for (const std::string& literal : shape->literals) values.push_back(literal.c_str());
  ++counts_.statements;
  if (!PQsendQueryPrepared(conn_, name.c_str(), parameters, values.data(), nullptr, nullptr, 0))
    throw std::runtime_error("sending the ledger statement: " + failure_text(conn_, nullptr));
  return shared;
}

// A table, a partitioned table or a materialized view stores its rows where
// ctid reads their places; a view reads none, and a foreign table's are the
// other server's: their rows of one FECHA come in the server's order, which
// the run names.  Without LIB, or for another kind, the statement goes as
// sent, to be refused as the module wrote it; so it goes where the catalog
// cannot be read, and meets a server that failed as without the order.
LedgerOrder PostgresDatabase::ledger_order() {
  const bool one_payroll = !begin_again_.empty() && PQtransactionStatus(conn_) == PQTRANS_INTRANS;
  if (one_payroll && remembered_order_) return *remembered_order_;
  ++counts_.statements;
  const PostgresResult kind(PQexec(conn_, ledger_kind_sql));
  if (PQresultStatus(kind.get()) != PGRES_TUPLES_OK) return LedgerOrder::as_sent;
  const std::string relkind = PQntuples(kind.get()) == 1 ? field_text(kind.get(), 0, 0) : std::string();
  LedgerOrder order = LedgerOrder::as_sent;
  if (relkind == "r" || relkind == "p" || relkind == "m") {
    order = LedgerOrder::by_date_stored;
  } else if (relkind == "v" || relkind == "f") {
    unstored_ledger_order_ = relkind == "v" ? "a view" : "a foreign table";
    order = LedgerOrder::by_date;
  }
  if (one_payroll) remembered_order_ = order;
  return order;
}

std::string PostgresDatabase::ledger_text_run(std::string_view sql) {
  const std::optional<LiteralFreeStatement> shape = take_out_literals(sql, ParameterStyle::dollar_numbered);
  if (!shape || shape->text != module_ledger_text(ParameterStyle::dollar_numbered)) return std::string(sql);
  return in_ledger_order(sql, ParameterStyle::dollar_numbered, ledger_order());
}

std::string PostgresDatabase::ledger_statement(std::string_view sql) {
  finish_ledger();
  if (sql.find('\0') != std::string_view::npos) return "the statement holds a NUL character";
  require_safe_session();
  if (read_ahead_.answer_ledger(sql, answered_rows_)) {
    answered_next_ = 0;
    answering_ledger_ = true;
    return {};
  }
  ++counts_.ledger_statements;
  const std::string text = ledger_text_run(sql);
  if (text == sql) return run_ledger(sql);
  // A text whose order this engine made explicit and that the server
  // refuses goes as the module wrote it, so that the refusal is the one its
  // own text gets; unless the refusal aborted a transaction block it cannot
  // begin again, where the module's text would only be refused for that.
  std::string refusal = run_ledger(text);
  if (refusal.empty() || PQtransactionStatus(conn_) == PQTRANS_INERROR) return refusal;
  return run_ledger(sql);
}

std::string PostgresDatabase::run_ledger(std::string_view sql) {
  if (const std::optional<std::size_t> shared = send_shared_ledger(sql)) {
    ledger_streaming_ = true;
    PQsetSingleRowMode(conn_);
    PostgresResult first = next_ledger_result();
    // A refusal is given as the text as sent gets it: the values of a
    // parameter are judged at another step than those of a literal, and a
    // message may differ by its wording.
    if (PQresultStatus(first.get()) != PGRES_FATAL_ERROR || server_failed(conn_, first.get()))
      return read_first_ledger_result(std::move(first));
    finish_ledger();
    restore_transaction_after_refusal();
    // Prepared again the next time: a statement prepared before LIB's
    // columns changed type is refused from then on.
    forget_shared_ledger(*shared, *shared + 1);
  }
  // Sent with the extended protocol, which runs one statement only: text
  // after a ';' makes the server refuse the whole, never run a second one.
  const std::string text(sql);
  ++counts_.statements;
  if (!PQsendQueryParams(conn_, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0))
    throw std::runtime_error("sending the ledger statement: " + failure_text(conn_, nullptr));
  ledger_streaming_ = true;
  // Rows then arrive one at a time instead of all in one result; a refusal
  // leaves them in one result, which is read the same way.
  PQsetSingleRowMode(conn_);
  return read_first_ledger_result(next_ledger_result());
}

std::string PostgresDatabase::read_first_ledger_result(PostgresResult first) {
  switch (PQresultStatus(first.get())) {
    case PGRES_SINGLE_TUPLE:
    case PGRES_TUPLES_OK:
      for (int i = 0, n = PQnfields(first.get()); i < n; ++i) ledger_columns_.see(i, PQfname(first.get(), i));
      ledger_rows_ = std::move(first);
      return {};
    case PGRES_COMMAND_OK: return {};
    case PGRES_FATAL_ERROR: {
      const bool lost = server_failed(conn_, first.get());
      const std::string why = failure_text(conn_, first.get());
      finish_ledger();
      if (lost) throw std::runtime_error("running the ledger statement: " + why);
      restore_transaction_after_refusal();
      return why;
    }
    case PGRES_EMPTY_QUERY: finish_ledger(); return "the statement is empty";
    default: finish_ledger(); return "the statement does not read rows";
  }
}

bool PostgresDatabase::ledger_next(LIBRecord& row) {
  if (answering_ledger_) {
    if (answered_next_ == answered_rows_.size()) {
      finish_ledger();
      return false;
    }
    row = answered_rows_[answered_next_++];
    return true;
  }
  while (!ledger_rows_ || ledger_row_ >= PQntuples(ledger_rows_.get())) {
    ledger_rows_.reset();
    if (!ledger_streaming_) return false;
    PostgresResult next = next_ledger_result();
    if (!next) continue;
    const ExecStatusType status = PQresultStatus(next.get());
    if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
      // Rows stopped coming before the end: what was read is not the ledger.
      const std::string why = failure_text(conn_, next.get());
      finish_ledger();
      throw std::runtime_error("reading the ledger: " + why);
    }
    ledger_rows_ = std::move(next);
    ledger_row_ = 0;
  }
  const PGresult* result = ledger_rows_.get();
  const int i = ledger_row_++;
  row.Valor = ledger_columns_.valor < 0 ? 0 : field_real(result, i, ledger_columns_.valor, "LIB.VALOR");
  row.Vlr_Desc = ledger_columns_.vlr_desc < 0 ? 0 : field_real(result, i, ledger_columns_.vlr_desc, "LIB.VLR_DESC");
  store_text_field(row.Ref, ledger_columns_.ref < 0 ? std::string() : field_text(result, i, ledger_columns_.ref),
                   "LIB.REF");
  return true;
}

// Only inside the liquidation's transaction block, which reads one payroll
// for the whole run (the exported snapshot, begun again in it after a
// refusal), are rows read for later statements those the statements would
// read.
void PostgresDatabase::read_ahead(std::span<const LoanAhead> loans) {
  finish_ledger();
  const bool in_one_payroll = reads_ahead_ && !begin_again_.empty() && shares_ledger_statements_ &&
                              PQtransactionStatus(conn_) == PQTRANS_INTRANS;
  read_ahead_.read(in_one_payroll ? loans : std::span<const LoanAhead>(), !unfolded_,
                   in_one_payroll ? ledger_order() : LedgerOrder::as_sent,
                   [this] { restore_transaction_after_refusal(); });
}

}  // namespace outside
