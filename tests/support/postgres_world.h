// The payroll world of a test on both engines: the same settings, switches,
// balances and ledger rows loaded into an in-memory SQLite database and into
// a schema of its own on the throwaway PostgreSQL server that CTest starts
// (scripts/pg-test-server.sh; its URI comes in TARVOS_TEST_PG_URI).
#pragma once

#include <libpq-fe.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "host/case/case_file.h"
#include "host/store/postgres/connection.h"
#include "postgres_payroll.h"

namespace test_support {

// Every column may be NULL, as a database written by other programs may hold.
struct SettingRow {
  std::optional<std::string> concept_code, name, value;
};
struct SwitchRow {
  std::optional<std::string> name, value;
};
struct BalanceRow {
  std::optional<std::string> concept_code, loan;
  std::optional<double> balance;
};
struct LedgerRow {
  std::optional<std::string> employee, loan, date;  // date: ISO text
  std::optional<double> valor, vlr_desc;
  std::optional<std::string> ref;
};

struct World {
  std::vector<SettingRow> settings = {};
  std::vector<SwitchRow> switches = {};
  std::vector<BalanceRow> balances = {};
  std::vector<LedgerRow> ledger = {};
  bool ledger_exists = true;
};

// The world a loan case describes.
World world_of(const host::LoanCase& loan_case);

using payroll_test::test_server_uri;

// Fills the payroll tables (made by host::sqlite_schema) with `world`.
void load_sqlite(sqlite3* db, const World& world);

// A payroll schema of its own on the test server (the tables made as
// `tarvos init` makes them), reached through two connections.  The engine's
// connection starts with the session settings a careless server could give
// it (backslash escapes in literals, a Latin-1 client, 15-digit reals); the
// world is loaded through the schema's ordinary connection.
class PostgresTestSchema {
 public:
  PostgresTestSchema();

  PGconn* engine_connection() { return engine_.get(); }
  PGconn* admin_connection() { return schema_.connection(); }
  void load(const World& world);
  // Ends the engine connection's backend from the other connection, as an
  // administrator or a server restart would.
  void terminate_engine_backend();
  // Runs a query on the admin connection and returns its first value.
  std::string scalar(const std::string& sql);

 private:
  payroll_test::PostgresPayroll schema_;
  host::PostgresConnection engine_;
};

}  // namespace test_support
