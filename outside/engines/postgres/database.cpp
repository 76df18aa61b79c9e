#include "outside/engines/postgres/database.h"

#include <stdexcept>
#include <strings.h>

#include "data/records.h"
#include "outside/runtime/field_store.h"
#include "outside/engines/postgres/errors.h"
#include "outside/engines/postgres/values.h"

namespace outside {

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
constexpr const char* balance_sql =
    R"(SELECT BALANCE FROM BALANCES )"
    R"(WHERE upper(rtrim(CONCEPT, ' ') COLLATE "C") = upper(rtrim($1::text, ' ') COLLATE "C") )"
    R"(AND upper(rtrim(N_PRESTAMO, ' ') COLLATE "C") = upper(rtrim($2::text, ' ') COLLATE "C") LIMIT 1)";

// The session every statement of the engine relies on:
// - standard_conforming_strings: a backslash inside a literal is a plain
//   character, as FNSQLFMT assumes when it doubles quotes only; with it off,
//   a code ending in a backslash would end the literal early;
// - client_encoding UTF8: codes travel as the bytes they are; in encodings
//   such as SJIS or GBK a multi-byte character may hold a backslash byte;
// - extra_float_digits 3: reals in text results carry round-trip digits.
constexpr const char* session_sql =
    "SET standard_conforming_strings = on; SET client_encoding = 'UTF8'; SET extra_float_digits = 3";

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
      balance_{"tarvos_balance", "BALANCES", balance_sql, 2, false} {
  if (PQstatus(conn_) != CONNECTION_OK)
    throw std::runtime_error("the payroll database connection is not open: " + failure_text(conn_, nullptr));
  // A SET inside a transaction that is then rolled back would be undone.
  if (PQtransactionStatus(conn_) != PQTRANS_IDLE)
    throw std::invalid_argument("the payroll database connection is inside a transaction");
  PostgresResult result(PQexec(conn_, session_sql));
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
    throw std::runtime_error("setting up the payroll database session: " + failure_text(conn_, result.get()));
}

PostgresDatabase::~PostgresDatabase() { finish_ledger(); }

PostgresResult PostgresDatabase::run_lookup(Lookup& lookup, std::string_view first, std::string_view second) {
  finish_ledger();
  if (!lookup.prepared) {
    PostgresResult prepared(PQprepare(conn_, lookup.name, lookup.sql, lookup.parameters, nullptr));
    // An earlier engine on this connection may have prepared the same text.
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK && !already_prepared(prepared.get()))
      throw std::runtime_error(std::string("reading ") + lookup.table + ": " + failure_text(conn_, prepared.get()));
    lookup.prepared = true;
  }
  refuse_nul_keys(lookup.table, first, second);
  const std::string values[2] = {std::string(first), std::string(second)};
  const char* parameters[2] = {values[0].c_str(), values[1].c_str()};
  PostgresResult result(PQexecPrepared(conn_, lookup.name, lookup.parameters, parameters, nullptr, nullptr, 0));
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
    throw std::runtime_error(std::string("reading ") + lookup.table + ": " + failure_text(conn_, result.get()));
  return result;
}

std::optional<std::string> PostgresDatabase::setting(std::string_view concept_code, std::string_view name) {
  if (snapshot_) {
    refuse_nul_keys(setting_.table, concept_code, name);
    return snapshot_->setting(concept_code, name);
  }
  PostgresResult result = run_lookup(setting_, concept_code, name);
  if (PQntuples(result.get()) == 0) return std::nullopt;
  return field_text(result.get(), 0, 0);
}

std::optional<std::string> PostgresDatabase::switch_value(std::string_view name) {
  if (snapshot_) {
    refuse_nul_keys(switch_.table, name, {});
    return snapshot_->switch_value(name);
  }
  PostgresResult result = run_lookup(switch_, name);
  if (PQntuples(result.get()) == 0) return std::nullopt;
  return field_text(result.get(), 0, 0);
}

std::optional<double> PostgresDatabase::balance(std::string_view concept_code, std::string_view loan) {
  finish_ledger();
  LastBalance& last = last_balance_;
  const bool fixed = remember_balance_ && PQtransactionStatus(conn_) == PQTRANS_INTRANS;
  if (fixed && last.held && last.concept_code == concept_code && last.loan == loan) return last.value;
  // A look-up that fails (an unreadable balance) throws and leaves nothing
  // remembered, so the next one fails the same way.
  last.held = false;
  PostgresResult result = run_lookup(balance_, concept_code, loan);
  std::optional<double> value;
  if (PQntuples(result.get()) > 0) value = field_real(result.get(), 0, 0, "BALANCES.BALANCE");
  if (fixed) last = {true, std::string(concept_code), std::string(loan), value};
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
  ledger_rows_.reset();
  ledger_row_ = 0;
  ledger_valor_ = ledger_vlr_desc_ = ledger_ref_ = -1;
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

std::string PostgresDatabase::ledger_statement(std::string_view sql) {
  finish_ledger();
  if (sql.find('\0') != std::string_view::npos) return "the statement holds a NUL character";
  require_safe_session();
  // Sent with the extended protocol, which runs one statement only: text
  // after a ';' makes the server refuse the whole, never run a second one.
  const std::string text(sql);
  if (!PQsendQueryParams(conn_, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0))
    throw std::runtime_error("sending the ledger statement: " + failure_text(conn_, nullptr));
  ledger_streaming_ = true;
  // Rows then arrive one at a time instead of all in one result; a refusal
  // leaves them in one result, which is read the same way.
  PQsetSingleRowMode(conn_);

  PostgresResult first = next_ledger_result();
  switch (PQresultStatus(first.get())) {
    case PGRES_SINGLE_TUPLE:
    case PGRES_TUPLES_OK:
      // The ledger row is read by column name, whatever the order of the
      // columns; a name given twice is read from its last column.
      for (int i = 0, n = PQnfields(first.get()); i < n; ++i) {
        const char* name = PQfname(first.get(), i);
        if (strcasecmp(name, "VALOR") == 0) ledger_valor_ = i;
        else if (strcasecmp(name, "VLR_DESC") == 0) ledger_vlr_desc_ = i;
        else if (strcasecmp(name, "REF") == 0) ledger_ref_ = i;
      }
      ledger_rows_ = std::move(first);
      return {};
    case PGRES_COMMAND_OK:
      return {};
    case PGRES_FATAL_ERROR: {
      const bool lost = server_failed(conn_, first.get());
      const std::string why = failure_text(conn_, first.get());
      finish_ledger();
      if (lost) throw std::runtime_error("running the ledger statement: " + why);
      return why;
    }
    case PGRES_EMPTY_QUERY:
      finish_ledger();
      return "the statement is empty";
    default:
      finish_ledger();
      return "the statement does not read rows";
  }
}

bool PostgresDatabase::ledger_next(LIBRecord& row) {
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
  row.Valor = ledger_valor_ < 0 ? 0 : field_real(result, i, ledger_valor_, "LIB.VALOR");
  row.Vlr_Desc = ledger_vlr_desc_ < 0 ? 0 : field_real(result, i, ledger_vlr_desc_, "LIB.VLR_DESC");
  store_text_field(row.Ref, ledger_ref_ < 0 ? std::string() : field_text(result, i, ledger_ref_), "LIB.REF");
  return true;
}

}  // namespace outside
