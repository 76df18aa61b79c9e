// A payroll in a schema of its own on the throwaway PostgreSQL server
// (TARVOS_TEST_PG_URI), reached by the tarvos command through uri(), and the
// same payroll's SQLite file beside it, so that a test runs one payroll on
// both engines.  Dumps of both engines have one form: the values of a row
// joined by '|', NULL as NULL, a real as its exact bits (%a).
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/store/postgres/connection.h"
#include "payroll_fixture.h"

namespace payroll_test {

// The URI of the test server; throws when the tests were started without
// one, so that they fail instead of passing unseen.
std::string test_server_uri();

// A schema of its own on the test server, dropped at the end, so that tests
// running side by side never see each other's tables.
class PostgresPayroll {
 public:
  // Makes the schema (no tables: `tarvos init` makes them).
  PostgresPayroll();
  // Drops the schema and the login role, if one was made.
  ~PostgresPayroll();
  PostgresPayroll(const PostgresPayroll&) = delete;
  PostgresPayroll& operator=(const PostgresPayroll&) = delete;

  // The URI of this payroll: the server, this schema first on the search
  // path, and the schema's name as the application name, which tells this
  // payroll's runs apart from other tests' in pg_stat_activity.
  std::string uri() const;
  // The same with a user who must give a password (made on first use);
  // without `password` the URI holds none, and libpq takes PGPASSWORD.
  std::string uri_with_password(const std::string& password);
  const std::string& schema() const { return schema_; }
  // The same for a login role of its own (no password: the server trusts
  // it) that holds `privileges` ("SELECT", "SELECT, INSERT, DELETE") on the
  // tables the schema holds now, and no right to create anything.
  std::string uri_of_role_with(const std::string& privileges);
  static constexpr const char* login_password = "pw-Secret-7319";

  // The connection the test's own statements go through, this schema first
  // on its search path.
  PGconn* connection() { return admin_.get(); }
  void exec(const std::string& sql);
  std::vector<std::string> rows(const std::string& sql);
  std::vector<std::string> tab_n() { return rows(Payroll::tab_n_sql); }

  // Copies every payroll table of a SQLite payroll into this schema's
  // tables, each value as a parameter, the reals to the bit.
  void copy_from(const std::string& sqlite_path);

  // Ends the backends of this payroll's runs; how many there were.
  int terminate_runs();
  // Waits (at most `seconds`) until a run's backend waits for a lock.
  bool wait_until_a_run_waits_for_a_lock(int seconds);

 private:
  std::string schema_;
  std::string role_;
  std::vector<std::string> limited_roles_;
  host::PostgresConnection admin_;
};

enum class Engine { sqlite, postgres };
std::string engine_name(Engine engine);
inline void PrintTo(Engine engine, std::ostream* out) { *out << engine_name(engine); }

// One payroll on both engines: a SQLite file in a temporary folder and a
// PostgreSQL schema, the tables of both made by `tarvos init`.
class BothEngines {
 public:
  BothEngines();
  PayrollFolder folder;
  PostgresPayroll pg;

  std::string sqlite_path() const { return folder.file("payroll.db"); }
  std::string database(Engine engine) const { return engine == Engine::sqlite ? sqlite_path() : pg.uri(); }
  std::vector<std::string> rows(Engine engine, const std::string& sql);
  std::vector<std::string> tab_n(Engine engine) { return rows(engine, Payroll::tab_n_sql); }
  void exec(Engine engine, const std::string& sql);
  // The SQLite payroll copied into the PostgreSQL schema.
  void copy_to_postgres() { pg.copy_from(sqlite_path()); }
  // `loans` random loans of write_random_payroll on `engine`: written to the
  // SQLite file and, for PostgreSQL, copied into the schema.  Fails when the
  // payroll is not whole on the engine (or the test failed before).
  [[nodiscard]] testing::AssertionResult random_payroll(Engine engine, int seed, int loans);
};

// Fills a SQLite payroll made by `tarvos init` with `loans` random loans of
// the model's generator (tests/model), in the period P and payroll type T.
[[nodiscard]] testing::AssertionResult write_random_payroll(const std::string& sqlite_path, int seed, int loans);

// FNV-1a 64 over the code without trailing blanks, mod `count`, plus 1: the
// shard the command's documentation promises for an employee code.
unsigned documented_shard(const std::string& employee_code, unsigned count);

}  // namespace payroll_test
