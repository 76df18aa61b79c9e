#include "host/store/postgres/payroll_store.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "host/store/balance_lookup_note.h"
#include "host/store/database_uri.h"
#include "host/store/payroll_tables.h"
#include "host/store/postgres/connection.h"
#include "host/store/postgres/ledger_rows.h"
#include "host/store/postgres/liquidation.h"
#include "host/store/postgres/payroll_loader.h"
#include "host/store/postgres/run_records.h"
#include "host/store/postgres/schema.h"
#include "host/store/postgres/shared_snapshot.h"
#include "host/store/postgres/statement.h"
#include "host/store/postgres/unfolded_balances.h"
#include "host/store/postgres/valor_column.h"
#include "outside/engines/postgres/database.h"
#include "outside/engines/postgres/errors.h"
#include "outside/engines/postgres/read_ahead_window.h"
#include "outside/engines/postgres/settings_snapshot.h"
#include "outside/engines/postgres/values.h"

namespace host {

namespace {

// An index on the folded keys of the balance look-up, for a database that
// has none (tarvos init makes none on PostgreSQL).
constexpr const char* balance_lookup_index =
    R"(CREATE INDEX IF NOT EXISTS tarvos_balances_lookup ON BALANCES )"
    R"(((upper(rtrim(CONCEPT, ' ') COLLATE "C")), (upper(rtrim(N_PRESTAMO, ' ') COLLATE "C"))))";

// Each table of $1 that exists, a row for each of its columns upper-cased
// (one row with a NULL column for a table without any).  Names resolve
// through the session's search_path, as the module's ledger statement
// resolves them.
constexpr const char* required_columns_sql =
    "SELECT t.name, upper(a.attname) FROM unnest($1::text[]) AS t(name) "
    "LEFT JOIN pg_attribute a ON a.attrelid = to_regclass(t.name) AND a.attnum > 0 AND NOT a.attisdropped "
    "WHERE to_regclass(t.name) IS NOT NULL";

// A worker's connection.  Within a liquidation it reads the whole run in the
// liquidation's snapshot (shared_snapshot.h), LIB's key types for the
// read-ahead are the liquidation's reading of them, settings and switches come
// from the liquidation's snapshot of them when it has one, a loan's
// balance, asked two or three times by the module, is looked up once, and
// the balance look-ups go through the liquidation's unfolded balance keys
// when no index on the folded keys serves.
class PostgresWorkerConnection final : public WorkerConnection {
 public:
  // `snapshot_id` empty: no liquidation's snapshot to read in.
  PostgresWorkerConnection(const std::string& uri, const std::string& shown,
                           std::shared_ptr<const outside::SettingsSnapshot> settings, const std::string& snapshot_id,
                           std::shared_ptr<const outside::UnfoldedBalanceKeys> unfolded,
                           const std::vector<std::string>& ledger_key_types)
      : connection_(connect_postgres_store(uri)) {
    try {
      database_.emplace(connection_.get());
    } catch (const std::exception& e) {
      throw StoreError("cannot open a worker's connection to " + shown + ": " + e.what());
    }
    if (unfolded) database_->use_unfolded_balances(std::move(unfolded));
    if (snapshot_id.empty()) return;
    database_->read_in_transaction(begin_reading_in_snapshot(connection_.get(), snapshot_id));
    database_->use_ledger_key_types(ledger_key_types);
    database_->use_snapshot(std::move(settings));
    database_->remember_last_balance();
  }
  outside::PayrollDatabase& database() override { return *database_; }
  std::string lost_connection() override {
    PGconn* connection = connection_.get();
    return outside::connection_lost(connection, nullptr) ? outside::lost_connection_reason(connection, nullptr)
                                                         : std::string();
  }
  std::optional<std::vector<LedgerRow>> ledger_rows(const std::string& sql) override {
    return read_postgres_ledger_rows(connection_.get(), database_->ledger_text_run(sql));
  }

 private:
  PostgresConnection connection_;  // closed after database_ has finished its statements
  std::optional<outside::PostgresDatabase> database_;
};

class PostgresPayrollStore final : public PayrollStore {
 public:
  PostgresPayrollStore(const std::string& uri, StoreAccess access)
      : uri_(uri),
        shown_(masked_uri(uri)),
        read_only_(access == StoreAccess::read_only),
        connection_(open_store_connection(uri, shown_)) {}

  void create_tables() override { exec_statement(db(), postgres_schema, "creating the tables on " + shown_); }

  std::optional<std::string> first_filled_table() override {
    for (const char* table : payroll_tables) {
      if (!table_exists(table)) continue;
      const auto rows =
          exec_statement(db(), std::string("SELECT 1 FROM ") + table + " LIMIT 1", std::string("reading ") + table);
      if (PQntuples(rows.get()) > 0) return table;
    }
    return std::nullopt;
  }

  std::unique_ptr<PayrollLoader> load() override { return std::make_unique<PostgresPayrollLoader>(db()); }

  void check_tables() override {
    const std::map<std::string, std::set<std::string>> present = required_tables_columns();
    for (const auto& [table, columns] : required_columns) {
      const auto found = present.find(table);
      if (found == present.end()) throw StoreError("the payroll database " + shown_ + " has no table " + table);
      for (const std::string& column : columns)
        if (!found->second.count(column))
          throw StoreError("the table " + table + " of " + shown_ + " has no column " + column);
    }
    check_tab_n_valor_column(db());
  }

  // The run goes without a trial: the index is the one change made before
  // its transaction, and a role that may not make it would pay for a trial
  // at every run.
  std::unique_ptr<Liquidation> begin_trial(const RunScope&) override { return nullptr; }

  std::vector<std::string> index_balance_lookups() override {
    if (balance_lookup_indexed()) return {};
    const outside::PostgresResult made(PQexec(db(), balance_lookup_index));
    if (PQresultStatus(made.get()) != PGRES_COMMAND_OK) {
      if (outside::server_failed(db(), made.get()))
        throw StoreError("making the index of the balance look-ups on " + shown_ + ": " +
                         outside::failure_text(db(), made.get()));
      missing_index_ = {"this role may not make an index: " + outside::failure_text(db(), made.get()),
                        balance_lookup_index};
      return {};
    }
    // The planner weighs the new index by the folded keys' statistics.
    exec_statement(db(), "ANALYZE BALANCES", "making the index of the balance look-ups on " + shown_);
    // A new index over rows that transactions still open may see serves
    // only once they end; until then the run goes without it.
    missing_index_ = {"the index just made does not serve them yet", balance_lookup_index};
    return {
        "made an index on BALANCES (tarvos_balances_lookup), so that this run and the next ones find each loan's "
        "balances at once"};
  }

  std::unique_ptr<Liquidation> begin_liquidation(const RunScope& scope, std::chrono::milliseconds lock_wait,
                                                 const StopToken& stop) override {
    // The plans are read in transactions of their own, before the liquidation's.
    const bool indexed = balance_lookup_indexed();
    const bool keyed = !indexed && exact_balance_lookup_keyed();
    const bool ledger_exists = table_exists("LIB");
    auto liquidation = std::make_unique<PostgresLiquidation>(db(), scope, lock_wait, stop, ledger_exists, read_only_);
    choose_balance_lookups(indexed, keyed);
    // Read inside the liquidation's transaction: the payroll the workers see.
    snapshot_id_ = export_snapshot(db());
    liquidation->read_apart(uri_, shown_, snapshot_id_);
    try {
      settings_ = outside::read_postgres_settings_snapshot(db());
      // Once for the run rather than once a worker.
      ledger_key_types_ = ledger_exists ? outside::read_postgres_ledger_key_types(db()) : std::vector<std::string>();
    } catch (const std::runtime_error& e) {
      throw StoreError(e.what());
    }
    return liquidation;
  }

  std::vector<std::string> balance_lookup_notes() override { return balance_notes_; }

  std::unique_ptr<WorkerConnection> open_worker_connection() override {
    return std::make_unique<PostgresWorkerConnection>(uri_, shown_, settings_, snapshot_id_, unfolded_,
                                                      ledger_key_types_);
  }

  std::optional<std::vector<RunRecord>> recorded_runs() override { return read_postgres_run_records(db()); }

 private:
  PGconn* db() { return connection_.get(); }

  // When no index on the folded keys serves the balance look-ups: through
  // the table's key and the unfolded keys read here, in the liquidation's
  // transaction (the snapshot the run reads), when the key serves and they
  // fit; otherwise a pass over the table for every look-up.  Either way
  // the summary says which.
  void choose_balance_lookups(bool indexed, bool keyed) {
    unfolded_.reset();
    balance_notes_.clear();
    if (indexed) return;
    if (missing_index_.why.empty())
      missing_index_ = {read_only_ ? "a dry run makes no index" : "no index serves them", balance_lookup_index};
    if (!keyed) {
      balance_notes_.push_back(balance_lookups_without_key(missing_index_));
      return;
    }
    const std::size_t budget = outside::unfolded_balance_keys_budget();
    unfolded_ = read_postgres_unfolded_balances(db(), budget, "reading the keys of BALANCES on " + shown_);
    balance_notes_.push_back(unfolded_ ? balance_lookups_through_key(missing_index_, unfolded_->rows_read())
                                       : balance_lookups_over_budget(missing_index_, budget));
  }

  // Whether the server finds a balance through an index: the look-up's plan,
  // with passes over whole tables priced out, reads BALANCES otherwise.
  bool balance_lookup_indexed() {
    const std::string plan = plan_without_passes(outside::postgres_balance_lookup_sql, {"K", "P"});
    return plan.find("Seq Scan") == std::string::npos;
  }

  // Whether the table's key serves the look-up by the folded keys: its plan,
  // passes over whole tables priced out, finds the row by an index
  // condition.  A key the folded keys cannot be compared with (of a type
  // that takes no text) is refused, and serves not.
  bool exact_balance_lookup_keyed() {
    std::string plan;
    try {
      plan = plan_without_passes(outside::postgres_exact_balance_lookup_sql, {"K", "P", "K", "P", nullptr});
    } catch (const StoreError&) {
      if (PQstatus(db()) != CONNECTION_OK) throw;
      return false;
    }
    return plan.find("Seq Scan") == std::string::npos && plan.find("Index Cond") != std::string::npos;
  }

  // The plan of a look-up with passes over whole tables priced out, its
  // lines joined.  The values go untyped, as the workers' look-ups bind
  // them, so that each resolves against its column.
  std::string plan_without_passes(const char* lookup, std::vector<const char*> values) {
    const std::string doing = "reading the plan of the balance look-up on " + shown_;
    exec_statement(db(), "BEGIN; SET LOCAL enable_seqscan = off", doing);
    std::string plan;
    try {
      const std::string sql = std::string("EXPLAIN ") + lookup;
      const outside::PostgresResult lines(PQexecParams(db(), sql.c_str(), static_cast<int>(values.size()), nullptr,
                                                       values.data(), nullptr, nullptr, 0));
      if (PQresultStatus(lines.get()) != PGRES_TUPLES_OK)
        throw StoreError(doing + ": " + outside::failure_text(db(), lines.get()));
      for (int i = 0, n = PQntuples(lines.get()); i < n; ++i) plan += outside::field_text(lines.get(), i, 0) + "\n";
    } catch (...) {
      outside::PostgresResult(PQexec(db(), "ROLLBACK"));
      throw;
    }
    exec_statement(db(), "COMMIT", doing);
    return plan;
  }

  // Names resolve through the session's search_path, as the module's
  // ledger statement resolves them.
  bool table_exists(const std::string& table) {
    PostgresParameters name;
    name.text(table);
    const auto found = exec_with_parameters(db(), "SELECT to_regclass($1) IS NOT NULL", name,
                                            "looking for the table " + table + " on " + shown_);
    return outside::field_text(found.get(), 0, 0) == "t";
  }

  // The upper-cased column names of each table of required_columns that
  // exists, in one statement; a table that does not exist is left out.
  std::map<std::string, std::set<std::string>> required_tables_columns() {
    std::string names = "{";
    for (const auto& [table, columns] : required_columns) names += (names.size() > 1 ? ",\"" : "\"") + table + "\"";
    PostgresParameters tables;
    tables.text(names + "}");
    const auto rows =
        exec_with_parameters(db(), required_columns_sql, tables, "reading the tables' columns on " + shown_);
    std::map<std::string, std::set<std::string>> present;
    for (int i = 0, n = PQntuples(rows.get()); i < n; ++i) {
      std::set<std::string>& columns = present[outside::field_text(rows.get(), i, 0)];
      if (!PQgetisnull(rows.get(), i, 1)) columns.insert(outside::field_text(rows.get(), i, 1));
    }
    return present;
  }

  std::string uri_;
  std::string shown_;
  bool read_only_;
  PostgresConnection connection_;
  std::string snapshot_id_;  // the liquidation's, for the workers to read in
  std::shared_ptr<const outside::SettingsSnapshot> settings_;
  std::vector<std::string> ledger_key_types_;  // LIB's, for the workers' read-ahead
  MissingBalanceIndex missing_index_;
  std::shared_ptr<const outside::UnfoldedBalanceKeys> unfolded_;
  std::vector<std::string> balance_notes_;
};

}  // namespace

std::unique_ptr<PayrollStore> open_postgres_payroll_store(const std::string& uri, StoreAccess access) {
  return std::make_unique<PostgresPayrollStore>(uri, access);
}

}  // namespace host
