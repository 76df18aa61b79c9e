#include "outside/engines/postgres/read_ahead_window.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "outside/engines/literal_free_statement.h"
#include "outside/engines/postgres/errors.h"
#include "outside/engines/postgres/values.h"
#include "outside/runtime/field_store.h"
#include "outside/runtime/text_ops.h"

namespace outside {

namespace {

// The types of LIB's key columns (EMPLEADO, N_PRESTAMO), by the catalog, each
// when it is of a kind whose typed parameter compares as the module's
// untyped literal does: the literal takes the column's type, and so does the
// parameter here (without its length, which a cast would cut to); NULL
// otherwise, or without LIB.  Names resolve through the search_path as the
// module's statement resolves them.
//
// A domain compares as its base type (the literal is read as the base type,
// and so is a parameter of it beside the domain) unless an operator = of its
// own, or of a domain it is made from, takes it.  citext only where the
// search_path sees the extension's equality, which both statements then
// find (the type's name qualified where the type itself is not seen).  A
// name is cut to its 63 bytes, literal and parameter alike; an integer
// key's codes are read as the literal is (integer_key).
constexpr const char* ledger_key_types_sql =
    "WITH RECURSIVE key_type(column_name, type, domain_compares) AS ("
    "SELECT attname, atttypid, false FROM pg_attribute WHERE attrelid = to_regclass('LIB') "
    "AND attname IN ('empleado', 'n_prestamo') AND NOT attisdropped "
    "UNION ALL SELECT k.column_name, t.typbasetype, k.domain_compares OR EXISTS (SELECT FROM pg_operator o "
    "WHERE o.oprname = '=' AND k.type IN (o.oprleft, o.oprright)) "
    "FROM key_type k JOIN pg_type t ON t.oid = k.type WHERE t.typtype = 'd'), "
    "key_kind(column_name, kind) AS (SELECT column_name, CASE WHEN domain_compares THEN NULL "
    "WHEN type IN ('text'::regtype, 'varchar'::regtype, 'bpchar'::regtype, 'name'::regtype, 'int2'::regtype, "
    "'int4'::regtype, 'int8'::regtype) THEN t.typname::text "
    "WHEN EXISTS (SELECT FROM pg_depend d JOIN pg_extension e ON e.oid = d.refobjid "
    "WHERE d.classid = 'pg_type'::regclass AND d.objid = type AND d.refclassid = 'pg_extension'::regclass "
    "AND d.deptype = 'e' AND e.extname = 'citext') "
    "AND EXISTS (SELECT FROM pg_operator o WHERE o.oprname = '=' AND o.oprleft = type AND o.oprright = type "
    "AND pg_operator_is_visible(o.oid)) THEN type::regtype::text END "
    "FROM key_type k JOIN pg_type t ON t.oid = k.type WHERE t.typtype <> 'd') "
    "SELECT (SELECT kind FROM key_kind WHERE column_name = 'empleado'), "
    "(SELECT kind FROM key_kind WHERE column_name = 'n_prestamo')";

// The window's ledger rows: each loan's (by its place in the window) in the
// order the module's statement gives them (LedgerOrder::by_date_stored).
// %1 and %2: the key columns' types.
constexpr const char* ledger_ahead_sql =
    "SELECT k.o, LIB.* FROM unnest($1::%1[], $2::%2[]) WITH ORDINALITY AS k(e, n, o) "
    "JOIN LIB ON LIB.EMPLEADO = k.e AND LIB.N_PRESTAMO = k.n "
    "ORDER BY k.o, LIB.FECHA NULLS FIRST, LIB.tableoid, LIB.ctid";

// The same where LIB stores no order (LedgerOrder::by_date), with the rank of
// the row's FECHA among the loan's (equal FECHA, equal rank, as the server's
// sort weighs them).
constexpr const char* ranked_ledger_ahead_sql =
    "SELECT k.o, dense_rank() OVER (PARTITION BY k.o ORDER BY LIB.FECHA NULLS FIRST), LIB.* "
    "FROM unnest($1::%1[], $2::%2[]) WITH ORDINALITY AS k(e, n, o) "
    "JOIN LIB ON LIB.EMPLEADO = k.e AND LIB.N_PRESTAMO = k.n ORDER BY k.o, LIB.FECHA NULLS FIRST";

// The window's balances, each found by the look-up's own folded keys.
constexpr const char* balances_ahead_sql =
    "SELECT k.o, b.BALANCE FROM unnest($1::text[], $2::text[]) WITH ORDINALITY AS k(c, n, o) JOIN BALANCES b "
    R"(ON upper(rtrim(b.CONCEPT, ' ') COLLATE "C") = upper(rtrim(k.c, ' ') COLLATE "C") )"
    R"(AND upper(rtrim(b.N_PRESTAMO, ' ') COLLATE "C") = upper(rtrim(k.n, ' ') COLLATE "C") ORDER BY k.o)";

// The code as the server reads a literal of an integer type of `bits` bits,
// in decimal: an optional sign and digits between blanks, in the type's
// range.  Nothing for any other code, whose literal the server refuses (its
// own statement raises the error) or, on another version, may read in a form
// of its own (0x1f, 1_000).
std::optional<std::string> integer_key(std::string_view code, int bits) {
  constexpr std::string_view blanks = " \t\n\v\f\r";
  const std::size_t first = code.find_first_not_of(blanks);
  if (first == std::string_view::npos) return std::nullopt;
  code = code.substr(first, code.find_last_not_of(blanks) + 1 - first);
  const bool negative = code.front() == '-';
  if (negative || code.front() == '+') code.remove_prefix(1);
  if (code.empty() || code.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), magnitude);
  if (error != std::errc() || end != code.data() + code.size()) return std::nullopt;
  const std::uint64_t most = std::uint64_t(1) << (bits - 1);  // -most .. most - 1
  if (magnitude > (negative ? most : most - 1)) return std::nullopt;
  return negative && magnitude != 0 ? "-" + std::to_string(magnitude) : std::to_string(magnitude);
}

// The code as the ledger read-ahead sends it for a key of type `type`:
// itself, or an integer's decimal; nothing when it goes by its statement.
std::optional<std::string> ledger_key(std::string_view code, std::string_view type) {
  const int bits = type == "int2" ? 16 : type == "int4" ? 32 : type == "int8" ? 64 : 0;
  return bits == 0 ? std::optional(std::string(code)) : integer_key(code, bits);
}

// The two keys of every loan of a window, each as an array of texts: those
// `keys_of` gives, or NULLs, which no row equals, so that each loan keeps its
// place in the window.
using LoanKeys = std::optional<std::pair<std::string, std::string>>;
std::pair<std::string, std::string> key_arrays(std::span<const LoanAhead> loans,
                                               const std::function<LoanKeys(const LoanAhead&)>& keys_of) {
  std::pair<std::string, std::string> arrays{"{", "{"};
  for (const LoanAhead& loan : loans) {
    const LoanKeys keys = keys_of(loan);
    if (!keys) {
      arrays.first += arrays.first.size() == 1 ? "NULL" : ",NULL";
      arrays.second += arrays.second.size() == 1 ? "NULL" : ",NULL";
      continue;
    }
    append_array_element(arrays.first, keys->first);
    append_array_element(arrays.second, keys->second);
  }
  arrays.first += '}';
  arrays.second += '}';
  return arrays;
}

std::string with_types(std::string sql, const std::vector<std::string>& types) {
  for (std::size_t i = 0; i < types.size(); ++i) {
    const std::string mark = "%" + std::to_string(i + 1);
    sql.replace(sql.find(mark), mark.size(), types[i]);
  }
  return sql;
}

// The two types of ledger_key_types_sql's row; empty unless both are there.
std::vector<std::string> ledger_key_types_of(const PGresult* types) {
  std::vector<std::string> read;
  if (types && PQntuples(types) == 1 && PQnfields(types) == 2)
    for (int column = 0; column < 2; ++column)
      if (!PQgetisnull(types, 0, column)) read.push_back(field_text(types, 0, column));
  return read.size() == 2 ? read : std::vector<std::string>();
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

std::vector<std::string> read_postgres_ledger_key_types(PGconn* connection) {
  const PostgresResult types(PQexec(connection, ledger_key_types_sql));
  if (PQresultStatus(types.get()) != PGRES_TUPLES_OK)
    throw std::runtime_error("reading the types of LIB's keys: " + failure_text(connection, types.get()));
  return ledger_key_types_of(types.get());
}

void ReadAheadWindow::forget() {
  window_.clear();
  ahead_.clear();
  ledger_ahead_.reset();
  balances_ahead_.reset();
  ledger_ahead_columns_ = {};
  ledger_ahead_ranked_ = false;
}

// The window's statements go together in one pipeline, so that the window
// waits one round trip for them; LIB's key types, when no one handed them
// over, go in the first window's, and its ledger read-ahead after them.  A
// statement of the read-ahead that the server refuses leaves its part of the
// window to the module's own statements; a server that fails is met by the
// next statement, as without the read-ahead.
void ReadAheadWindow::read(std::span<const LoanAhead> loans, bool read_balances, LedgerOrder order,
                           const std::function<void()>& begin_again) {
  forget();
  if (loans.empty() || PQtransactionStatus(conn_) != PQTRANS_INTRANS) return;
  for (const LoanAhead& loan : loans)
    if (!has_nul(loan.employee) && !has_nul(loan.loan) && !has_nul(loan.capital_concept) && !has_nul(loan.balance_loan))
      window_.push_back(loan);
  ahead_.reserve(window_.size());
  for (const LoanAhead& loan : window_) ahead_.push_back({&loan});
  try {
    PipelinedStatement key_types{ledger_key_types_sql, {}, nullptr}, ledger, balances;
    std::vector<PipelinedStatement*> statements;
    // Without a LIB whose order is known, neither its key types nor its
    // rows are read: the module's statements go as sent.
    const bool types_known = ledger_key_types_read_ || order == LedgerOrder::as_sent;
    if (!types_known)
      statements.push_back(&key_types);
    else if (order != LedgerOrder::as_sent && reads_any_ledger())
      statements.push_back(&(ledger = ledger_ahead_statement(order)));
    if (read_balances) statements.push_back(&(balances = balances_ahead_statement()));
    run_pipelined(statements, begin_again);
    if (!types_known) {
      use_ledger_key_types(ledger_key_types_of(key_types.rows.get()));
      if (reads_any_ledger()) {
        ledger = ledger_ahead_statement(order);
        run_pipelined({&ledger}, begin_again);
      }
    }
    ledger_ahead_ranked_ = order == LedgerOrder::by_date;
    const bool ledger_read = take_ledger_ahead(std::move(ledger.rows));
    const bool balances_read = take_balances_ahead(std::move(balances.rows));
    if (!ledger_read && !balances_read) forget();
  } catch (const std::exception&) {
    forget();
  }
}

void ReadAheadWindow::use_ledger_key_types(std::vector<std::string> types) {
  ledger_key_types_ = std::move(types);
  ledger_key_types_read_ = true;
}

LoanKeys ReadAheadWindow::ledger_keys(const LoanAhead& loan) const {
  if (ledger_key_types_.size() != 2) return std::nullopt;
  std::optional<std::string> employee = ledger_key(loan.employee, ledger_key_types_[0]);
  std::optional<std::string> number = ledger_key(loan.loan, ledger_key_types_[1]);
  if (!employee || !number) return std::nullopt;
  return std::pair(std::move(*employee), std::move(*number));
}

bool ReadAheadWindow::reads_any_ledger() const {
  return std::any_of(window_.begin(), window_.end(),
                     [&](const LoanAhead& loan) { return ledger_keys(loan).has_value(); });
}

ReadAheadWindow::PipelinedStatement ReadAheadWindow::ledger_ahead_statement(LedgerOrder order) const {
  auto [employees, numbers] = key_arrays(window_, [&](const LoanAhead& loan) { return ledger_keys(loan); });
  return {with_types(order == LedgerOrder::by_date ? ranked_ledger_ahead_sql : ledger_ahead_sql, ledger_key_types_),
          {std::move(employees), std::move(numbers)},
          nullptr};
}

// Only where the index on the folded keys serves the look-up: otherwise it
// goes through the table's key and the unfolded keys, one statement a loan.
ReadAheadWindow::PipelinedStatement ReadAheadWindow::balances_ahead_statement() const {
  auto [concepts, numbers] = key_arrays(window_, [](const LoanAhead& loan) {
    return LoanKeys({loan.capital_concept, loan.balance_loan});
  });
  return {balances_ahead_sql, {std::move(concepts), std::move(numbers)}, nullptr};
}

// Sends the statements in one pipeline and keeps each one's rows.  A
// statement the server refuses aborts those after it up to the sync point
// (PGRES_PIPELINE_ABORTED): the transaction is begun again as after any
// refusal and they are sent again, in a pipeline of their own.  Each round
// settles at least the refused statement, so the rounds end.  A server that
// fails throws.
void ReadAheadWindow::run_pipelined(std::vector<PipelinedStatement*> statements,
                                    const std::function<void()>& begin_again) {
  while (!statements.empty()) {
    std::vector<PostgresResult> results = pipeline(statements);
    std::vector<PipelinedStatement*> aborted;
    bool refused = false;
    for (std::size_t i = 0; i < statements.size(); ++i) {
      const PGresult* result = results[i].get();
      switch (PQresultStatus(result)) {
        case PGRES_TUPLES_OK: statements[i]->rows = std::move(results[i]); break;
        case PGRES_PIPELINE_ABORTED: aborted.push_back(statements[i]); break;
        default:
          if (server_failed(conn_, result)) throw std::runtime_error(failure_text(conn_, result));
          refused = true;
      }
    }
    if (!refused && !aborted.empty())
      throw std::runtime_error("the read-ahead's statements were aborted without a refusal");
    if (refused) begin_again();
    statements = std::move(aborted);
  }
}

// One result a statement, in their order (null: none came), the connection
// in pipeline mode only meanwhile.  Results are read up to the sync point
// before the connection leaves pipeline mode, which libpq allows only then;
// a lost connection ends the reading early.
std::vector<PostgresResult> ReadAheadWindow::pipeline(const std::vector<PipelinedStatement*>& statements) {
  if (!PQenterPipelineMode(conn_)) throw std::runtime_error("entering pipeline mode: " + failure_text(conn_, nullptr));
  // libpq keeps the single-row mode of the last ledger statement for the
  // first statement queued behind nothing, whose rows would then come one a
  // result; a sync point queued first (nothing on the server, and sent with
  // the statements) makes them start afresh after it.
  bool synced = !PQpipelineSync(conn_);
  std::size_t queued = 0;
  for (const PipelinedStatement* statement : statements) {
    std::vector<const char*> values;
    for (const std::string& value : statement->values) values.push_back(value.c_str());
    ++counts_.statements;
    if (!PQsendQueryParams(conn_, statement->sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                           nullptr, nullptr, 0))
      break;
    ++queued;
  }
  const std::string unsent = queued == statements.size() ? std::string() : failure_text(conn_, nullptr);
  // Sent with the statements: the one round trip.
  const bool last_synced = !PQpipelineSync(conn_);
  std::vector<PostgresResult> results(statements.size());
  while (!synced && PQstatus(conn_) == CONNECTION_OK) {
    const PostgresResult result(PQgetResult(conn_));
    synced = !result || PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC;
  }
  synced = last_synced;
  for (std::size_t i = 0; i < queued && PQstatus(conn_) == CONNECTION_OK; ++i)
    while (PGresult* result = PQgetResult(conn_)) {
      if (!results[i])
        results[i].reset(result);
      else
        PQclear(result);
    }
  while (!synced && PQstatus(conn_) == CONNECTION_OK) {
    const PostgresResult result(PQgetResult(conn_));
    synced = !result || PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC;
  }
  if (!PQexitPipelineMode(conn_) && PQstatus(conn_) == CONNECTION_OK)
    throw std::runtime_error("leaving pipeline mode: " + failure_text(conn_, nullptr));
  if (!unsent.empty()) throw std::runtime_error("sending the read-ahead: " + unsent);
  return results;
}

bool ReadAheadWindow::take_ledger_ahead(PostgresResult rows_read) {
  ledger_ahead_ = std::move(rows_read);
  if (!ledger_ahead_) return false;
  const PGresult* rows = ledger_ahead_.get();
  for (int i = ledger_ahead_ranked_ ? 2 : 1, n = PQnfields(rows); i < n; ++i)
    ledger_ahead_columns_.see(i, PQfname(rows, i));
  for (LoanReadAhead& loan : ahead_) loan.ledger_answered = ledger_keys(*loan.keys).has_value();
  for (int i = 0, n = PQntuples(rows); i < n;) {
    const std::size_t place = std::stoul(field_text(rows, i, 0)) - 1;
    ahead_[place].first_ledger_row = i;
    while (i < n && std::stoul(field_text(rows, i, 0)) - 1 == place) ++i;
    ahead_[place].end_ledger_row = i;
  }
  return true;
}

bool ReadAheadWindow::take_balances_ahead(PostgresResult rows_read) {
  balances_ahead_ = std::move(rows_read);
  if (!balances_ahead_) return false;
  for (LoanReadAhead& loan : ahead_) loan.balance_answered = true;
  const PGresult* rows = balances_ahead_.get();
  for (int i = 0, n = PQntuples(rows); i < n; ++i) {
    LoanReadAhead& loan = ahead_[std::stoul(field_text(rows, i, 0)) - 1];
    // Keys that two rows fold to: the look-up's LIMIT 1 chooses, by the
    // table's order, and goes by its statement.
    if (loan.balance_row >= 0) loan.balance_answered = false;
    loan.balance_row = i;
  }
  return true;
}

bool ReadAheadWindow::balance(std::string_view concept_code, std::string_view loan,
                              std::optional<double>& value) const {
  for (const LoanReadAhead& ahead : ahead_) {
    if (!ahead.balance_answered || ahead.keys->capital_concept != concept_code || ahead.keys->balance_loan != loan)
      continue;
    value.reset();
    if (ahead.balance_row >= 0) value = field_real(balances_ahead_.get(), ahead.balance_row, 1, "BALANCES.BALANCE");
    return true;
  }
  return false;
}

// The module's own statement for a loan of the window is answered from its
// rows, unless a row would not read (its own statement then meets it where
// it stands) or, where LIB stores no order, two rows the module counts (a
// reference and an amount above zero) share a FECHA: the module sums them in
// the order they come, which among equal FECHA is then the plan's, not the
// sort's.
bool ReadAheadWindow::answer_ledger(std::string_view sql, std::vector<LIBRecord>& rows) const {
  if (!ledger_ahead_ || PQtransactionStatus(conn_) != PQTRANS_INTRANS) return false;
  const std::optional<LiteralFreeStatement> shape = take_out_literals(sql, ParameterStyle::dollar_numbered);
  if (!shape || shape->text != module_ledger_text(ParameterStyle::dollar_numbered)) return false;
  for (const LoanReadAhead& ahead : ahead_) {
    if (!ahead.ledger_answered || ahead.keys->employee != shape->literals[0] || ahead.keys->loan != shape->literals[1])
      continue;
    const PGresult* ledger = ledger_ahead_.get();
    const LedgerColumns& columns = ledger_ahead_columns_;
    rows.clear();
    std::string counted_rank;
    try {
      for (int i = ahead.first_ledger_row; i < ahead.end_ledger_row; ++i) {
        LIBRecord& row = rows.emplace_back();
        row.Valor = columns.valor < 0 ? 0 : field_real(ledger, i, columns.valor, "LIB.VALOR");
        row.Vlr_Desc = columns.vlr_desc < 0 ? 0 : field_real(ledger, i, columns.vlr_desc, "LIB.VLR_DESC");
        store_text_field(row.Ref, columns.ref < 0 ? std::string() : field_text(ledger, i, columns.ref), "LIB.REF");
        if (!ledger_ahead_ranked_ || runtime::is_blank(row.Ref.view()) || !(row.Valor > 0)) continue;
        std::string rank = field_text(ledger, i, 1);
        if (rank == counted_rank) return false;
        counted_rank = std::move(rank);
      }
    } catch (const std::exception&) {
      return false;
    }
    return true;
  }
  return false;
}

}  // namespace outside
