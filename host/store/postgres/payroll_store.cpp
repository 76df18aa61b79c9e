#include "host/store/postgres/payroll_store.h"

#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "host/store/payroll_tables.h"
#include "host/store/database_uri.h"
#include "host/store/postgres/connection.h"
#include "host/store/postgres/ledger_rows.h"
#include "host/store/postgres/liquidation.h"
#include "host/store/postgres/payroll_loader.h"
#include "host/store/postgres/run_records.h"
#include "host/store/postgres/schema.h"
#include "host/store/postgres/shared_snapshot.h"
#include "host/store/postgres/statement.h"
#include "outside/engines/postgres/database.h"
#include "outside/engines/postgres/errors.h"
#include "outside/engines/postgres/settings_snapshot.h"
#include "outside/engines/postgres/values.h"

namespace host {

namespace {

// An index on the folded keys of the balance look-up, for a database that
// has none (tarvos init makes none on PostgreSQL).
constexpr const char* balance_lookup_index =
    R"(CREATE INDEX IF NOT EXISTS tarvos_balances_lookup ON BALANCES )"
    R"(((upper(rtrim(CONCEPT, ' ') COLLATE "C")), (upper(rtrim(N_PRESTAMO, ' ') COLLATE "C"))))";

PostgresConnection connect(const std::string& uri) {
  try {
    return open_postgres(uri);
  } catch (const std::exception& e) {
    throw StoreError(e.what());  // the URI in it is masked
  }
}

// A worker's connection.  Within a liquidation it reads the whole run in the
// liquidation's snapshot (shared_snapshot.h), settings and switches come
// from the liquidation's snapshot of them when it has one, and a loan's
// balance, asked two or three times by the module, is looked up once.
class PostgresWorkerConnection final : public WorkerConnection {
 public:
  // `snapshot_id` empty: no liquidation's snapshot to read in.
  PostgresWorkerConnection(const std::string& uri, const std::string& shown,
                           std::shared_ptr<const outside::SettingsSnapshot> settings, const std::string& snapshot_id)
      : connection_(connect(uri)) {
    try {
      database_.emplace(connection_.get());
    } catch (const std::exception& e) {
      throw StoreError("cannot open a worker's connection to " + shown + ": " + e.what());
    }
    if (snapshot_id.empty()) return;
    database_->read_in_transaction(begin_reading_in_snapshot(connection_.get(), snapshot_id));
    database_->use_snapshot(std::move(settings));
    database_->remember_last_balance();
  }
  outside::PayrollDatabase& database() override { return *database_; }
  std::optional<std::vector<LedgerRow>> ledger_rows(const std::string& sql) override {
    return read_postgres_ledger_rows(connection_.get(), sql);
  }

 private:
  PostgresConnection connection_;  // closed after database_ has finished its statements
  std::optional<outside::PostgresDatabase> database_;
};

class PostgresPayrollStore final : public PayrollStore {
 public:
  PostgresPayrollStore(const std::string& uri, StoreAccess access)
      : uri_(uri), shown_(masked_uri(uri)), read_only_(access == StoreAccess::read_only), connection_(connect(uri)) {
    exec_statement(db(), postgres_store_session_sql, "setting up the session on " + shown_);
  }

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
    for (const auto& [table, columns] : required_columns) {
      if (!table_exists(table)) throw StoreError("the payroll database " + shown_ + " has no table " + table);
      const std::set<std::string> present = columns_of(table);
      for (const std::string& column : columns)
        if (!present.count(column))
          throw StoreError("the table " + table + " of " + shown_ + " has no column " + column);
    }
  }

  std::vector<std::string> index_balance_lookups() override {
    if (balance_lookup_indexed()) return {};
    const outside::PostgresResult made(PQexec(db(), balance_lookup_index));
    if (PQresultStatus(made.get()) != PGRES_COMMAND_OK) {
      if (outside::server_failed(db(), made.get()))
        throw StoreError("making the index of the balance look-ups on " + shown_ + ": " +
                         outside::failure_text(db(), made.get()));
      return {"the balance look-ups read the whole of BALANCES (this role may not make an index: " +
              outside::failure_text(db(), made.get()) + "); " + balance_lookup_index + " would make them fast"};
    }
    // The planner weighs the new index by the folded keys' statistics.
    exec_statement(db(), "ANALYZE BALANCES", "making the index of the balance look-ups on " + shown_);
    return {"made the index tarvos_balances_lookup on BALANCES (the folded CONCEPT and N_PRESTAMO) for the balance "
            "look-ups; later runs find it made"};
  }

  std::unique_ptr<Liquidation> begin_liquidation(const RunScope& scope) override {
    auto liquidation = std::make_unique<PostgresLiquidation>(db(), scope, table_exists("LIB"), read_only_);
    // Read inside the liquidation's transaction: the payroll the workers see.
    snapshot_id_ = export_snapshot(db());
    try {
      settings_ = outside::read_postgres_settings_snapshot(db());
    } catch (const std::runtime_error& e) {
      throw StoreError(e.what());
    }
    return liquidation;
  }

  std::unique_ptr<WorkerConnection> open_worker_connection() override {
    return std::make_unique<PostgresWorkerConnection>(uri_, shown_, settings_, snapshot_id_);
  }

  std::optional<std::vector<RunRecord>> recorded_runs() override { return read_postgres_run_records(db()); }

 private:
  PGconn* db() { return connection_.get(); }

  // Whether the server finds a balance through an index: the look-up's plan,
  // with passes over whole tables priced out, reads BALANCES otherwise.
  bool balance_lookup_indexed() {
    const std::string doing = "reading the plan of the balance look-up on " + shown_;
    exec_statement(db(), "BEGIN; SET LOCAL enable_seqscan = off", doing);
    PostgresParameters keys;
    keys.text("K");
    keys.text("P");
    bool scanned = true;
    try {
      const auto plan =
          exec_with_parameters(db(), std::string("EXPLAIN ") + outside::postgres_balance_lookup_sql, keys, doing);
      scanned = false;
      for (int i = 0, n = PQntuples(plan.get()); i < n; ++i)
        if (outside::field_text(plan.get(), i, 0).find("Seq Scan") != std::string::npos) scanned = true;
    } catch (...) {
      outside::PostgresResult(PQexec(db(), "ROLLBACK"));
      throw;
    }
    exec_statement(db(), "COMMIT", doing);
    return !scanned;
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

  // The upper-cased column names of a table that exists.
  std::set<std::string> columns_of(const std::string& table) {
    PostgresParameters name;
    name.text(table);
    const auto rows = exec_with_parameters(
        db(), "SELECT upper(attname) FROM pg_attribute WHERE attrelid = to_regclass($1) AND attnum > 0 "
              "AND NOT attisdropped",
        name, "reading the columns of " + table + " on " + shown_);
    std::set<std::string> names;
    for (int i = 0, n = PQntuples(rows.get()); i < n; ++i) names.insert(outside::field_text(rows.get(), i, 0));
    return names;
  }

  std::string uri_;
  std::string shown_;
  bool read_only_;
  PostgresConnection connection_;
  std::string snapshot_id_;  // the liquidation's, for the workers to read in
  std::shared_ptr<const outside::SettingsSnapshot> settings_;
};

}  // namespace

std::unique_ptr<PayrollStore> open_postgres_payroll_store(const std::string& uri, StoreAccess access) {
  return std::make_unique<PostgresPayrollStore>(uri, access);
}

}  // namespace host
