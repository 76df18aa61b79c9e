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

// The URI of the test server; throws when the tests were started without
// one, so that they fail instead of passing unseen.
std::string test_server_uri();

// Fills the payroll tables (made by host::sqlite_schema) with `world`.
void load_sqlite(sqlite3* db, const World& world);

// A schema of its own on the test server, dropped at the end, so that tests
// running side by side never see each other's tables.  The engine's
// connection starts with the session settings a careless server could give
// it (backslash escapes in literals, a Latin-1 client, 15-digit reals); the
// world is loaded through a second, ordinary connection.
class PostgresTestSchema {
 public:
  PostgresTestSchema();
  ~PostgresTestSchema();
  PostgresTestSchema(const PostgresTestSchema&) = delete;
  PostgresTestSchema& operator=(const PostgresTestSchema&) = delete;

  PGconn* engine_connection() { return engine_.get(); }
  PGconn* admin_connection() { return admin_.get(); }
  void load(const World& world);
  // Ends the engine connection's backend from the other connection, as an
  // administrator or a server restart would.
  void terminate_engine_backend();
  // Runs a query on the admin connection and returns its first value.
  std::string scalar(const std::string& sql);

 private:
  std::string name_;
  host::PostgresConnection admin_, engine_;
};

}  // namespace test_support
