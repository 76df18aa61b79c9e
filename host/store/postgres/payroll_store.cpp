#include "host/store/postgres/payroll_store.h"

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
#include "host/store/postgres/statement.h"
#include "outside/engines/postgres/database.h"
#include "outside/engines/postgres/values.h"

namespace host {

namespace {

PostgresConnection connect(const std::string& uri) {
  try {
    return open_postgres(uri);
  } catch (const std::exception& e) {
    throw StoreError(e.what());  // the URI in it is masked
  }
}

class PostgresWorkerConnection final : public WorkerConnection {
 public:
  PostgresWorkerConnection(const std::string& uri, const std::string& shown) : connection_(connect(uri)) {
    try {
      database_.emplace(connection_.get());
    } catch (const std::exception& e) {
      throw StoreError("cannot open a worker's connection to " + shown + ": " + e.what());
    }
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

  std::unique_ptr<Liquidation> begin_liquidation(const RunScope& scope) override {
    return std::make_unique<PostgresLiquidation>(db(), scope, table_exists("LIB"), read_only_);
  }

  std::unique_ptr<WorkerConnection> open_worker_connection() override {
    return std::make_unique<PostgresWorkerConnection>(uri_, shown_);
  }

  std::optional<std::vector<RunRecord>> recorded_runs() override { return read_postgres_run_records(db()); }

 private:
  PGconn* db() { return connection_.get(); }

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
};

}  // namespace

std::unique_ptr<PayrollStore> open_postgres_payroll_store(const std::string& uri, StoreAccess access) {
  return std::make_unique<PostgresPayrollStore>(uri, access);
}

}  // namespace host
