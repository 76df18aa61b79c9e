/*
 * Keeps a test's payroll in a PostgreSQL schema of its own and copies SQLite payrolls into it. The
 * test's statements go through one standing connection whose search path leads to the schema,
 * while commands connect through uri(), whose application name lets terminate_runs and the lock
 * wait find them. BothEngines has `tarvos init` make the tables on each engine, which must come
 * before copy_from, and random payrolls are written to SQLite first and copied from there.
 */
#include "postgres_payroll.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <bit>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "outside/engines/postgres/result.h"

namespace payroll_test {

namespace {

// Built-in types have fixed identifiers, so this one serves both to send reals and to recognise
// real columns in results.
constexpr Oid float8_type = 701;

// Must print as the function of the same name in payroll_fixture.cpp does, or equal reals would
// differ between the dumps of the two engines.
std::string real_bits(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

// The same tables as in Payroll::everything, but copy_from fails on a missing one where that dump
// skips it.
const char* const payroll_tables[] = {"MSP", "CMP", "CPR", "TNM", "LIB", "SETTINGS", "SWITCHES", "BALANCES", "TAB_N"};

// Appends one row of a SQLite table to PostgreSQL as parameters: a real in
// binary float8, every other value as text for the server to read.
void insert_row(PGconn* pg, const std::string& sql, sqlite3_stmt* row) {
  const int n = sqlite3_column_count(row);
  // `values` points into these strings, so the vector gets its full size here and never grows,
  // which could move them.
  std::vector<std::string> storage(n);
  std::vector<const char*> values(n);
  std::vector<int> lengths(n), formats(n);
  std::vector<Oid> types(n);
  for (int i = 0; i < n; ++i) {
    switch (sqlite3_column_type(row, i)) {
      case SQLITE_NULL: values[i] = nullptr; break;
      case SQLITE_FLOAT: {
        // The binary form of float8 has its most significant byte first, whatever the machine's
        // own order. For 1.5, whose bits are 3FF8000000000000, the loop appends 3F, F8 and six
        // zero bytes. No decimal rounding takes place on the way.
        const auto bits = std::bit_cast<std::uint64_t>(sqlite3_column_double(row, i));
        for (int b = 7; b >= 0; --b) storage[i] += static_cast<char>((bits >> (8 * b)) & 0xff);
        values[i] = storage[i].data();
        // A binary value needs its length because it may contain zero bytes. For text values the
        // length is ignored, and a type left at 0 lets the server work it out from the column.
        lengths[i] = 8;
        formats[i] = 1;
        types[i] = float8_type;
        break;
      }
      default: storage[i] = reinterpret_cast<const char*>(sqlite3_column_text(row, i)); values[i] = storage[i].c_str();
    }
  }
  outside::PostgresResult result(
      PQexecParams(pg, sql.c_str(), n, types.data(), values.data(), lengths.data(), formats.data(), 0));
  // A failed assertion leaves only this function, and copy_from goes on with the next row. Callers
  // learn of it from the test's failure state.
  ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << sql << ": " << PQerrorMessage(pg);
}

}  // namespace

std::string test_server_uri() {
  const char* uri = std::getenv("TARVOS_TEST_PG_URI");
  if (uri == nullptr || *uri == '\0')
    throw std::runtime_error(
        "TARVOS_TEST_PG_URI is not set: run these tests through ctest, which starts the test server "
        "(or start one with scripts/pg-test-server.sh and export its URI)");
  return uri;
}

// The process id separates test programs running at once, and the clock separates schemas within
// one program. The name has only lower-case letters, digits and underscores, so it needs no
// quoting in SQL and no escaping in a URI.
PostgresPayroll::PostgresPayroll()
    : schema_("tarvos_liq_" + std::to_string(getpid()) + "_" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000000)),
      admin_(host::open_postgres(test_server_uri())) {
  // The extra digits make the server print reals so that they read back to the same double, which
  // rows() relies on. The search path lasts for the session, so later statements need no schema
  // name.
  exec("SET client_min_messages = warning; SET extra_float_digits = 3; CREATE SCHEMA " + schema_ +
       "; SET search_path TO " + schema_);
}

PostgresPayroll::~PostgresPayroll() {
  // The schema goes first: PostgreSQL refuses to drop a role that still owns objects or holds
  // privileges, and dropping the schema removes those on it and its tables.
  outside::PostgresResult dropped(PQexec(admin_.get(), ("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE").c_str()));
  if (!role_.empty()) outside::PostgresResult role(PQexec(admin_.get(), ("DROP ROLE IF EXISTS " + role_).c_str()));
  for (const std::string& role : limited_roles_)
    outside::PostgresResult dropped_role(PQexec(admin_.get(), ("DROP ROLE IF EXISTS " + role).c_str()));
}

std::string PostgresPayroll::uri_of_role_with(const std::string& privileges) {
  const std::string role = schema_ + "_limited_" + std::to_string(limited_roles_.size() + 1);
  limited_roles_.push_back(role);
  exec("CREATE ROLE " + role + " LOGIN; GRANT USAGE ON SCHEMA " + schema_ + " TO " + role + "; GRANT " + privileges +
       " ON ALL TABLES IN SCHEMA " + schema_ + " TO " + role);
  std::string limited = uri();
  const std::string user_parameter = "user=postgres";
  // Relies on the server's URI naming user=postgres; without that text the URI comes back
  // unchanged and does not use the new role.
  if (const auto at = limited.find(user_parameter); at != std::string::npos)
    limited.replace(at, user_parameter.size(), "user=" + role);
  return limited;
}

std::string PostgresPayroll::uri() const {
  // Parameters are added with '&', so the server's URI must already have a '?' part. %3D is an
  // escaped '=', which makes the option read -csearch_path=SCHEMA.
  return test_server_uri() + "&options=-csearch_path%3D" + schema_ + "&application_name=" + schema_;
}

std::string PostgresPayroll::uri_with_password(const std::string& password) {
  // The role always gets login_password, whatever `password` says; the argument only shapes the
  // URI, so a test can offer a different one. The server must already have a role password_login
  // for IN ROLE to work.
  if (role_.empty()) {
    role_ = schema_ + "_login";
    exec("CREATE ROLE " + role_ + " LOGIN SUPERUSER IN ROLE password_login PASSWORD '" + login_password + "'");
  }
  // postgresql:///postgres?host=...&user=postgres: the user goes before the
  // host part with its password, and out of the parameters.
  std::string query = uri().substr(uri().find('?') + 1);
  const std::string user_parameter = "user=postgres";
  // The extra character is the '&' that follows: host=H&user=postgres&options=O becomes
  // host=H&options=O. There is one, since uri() adds parameters after the server's own.
  if (const auto at = query.find(user_parameter); at != std::string::npos) query.erase(at, user_parameter.size() + 1);
  return "postgresql://" + role_ + (password.empty() ? "" : ":" + password) + "@/postgres?" + query;
}

void PostgresPayroll::exec(const std::string& sql) {
  outside::PostgresResult result(PQexec(admin_.get(), sql.c_str()));
  const ExecStatusType status = PQresultStatus(result.get());
  // Both outcomes count as success, so a statement that returns rows can be run here and its rows
  // dropped.
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    ADD_FAILURE() << "PostgreSQL refused: " << sql << ": " << PQerrorMessage(admin_.get());
}

std::vector<std::string> PostgresPayroll::rows(const std::string& sql) {
  std::vector<std::string> out;
  outside::PostgresResult result(PQexec(admin_.get(), sql.c_str()));
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
    ADD_FAILURE() << "PostgreSQL refused: " << sql << ": " << PQerrorMessage(admin_.get());
    return out;
  }
  const PGresult* r = result.get();
  for (int row = 0; row < PQntuples(r); ++row) {
    std::string line;
    for (int i = 0; i < PQnfields(r); ++i) {
      if (i) line += '|';
      if (PQgetisnull(r, row, i)) {
        line += "NULL";
      } else if (PQftype(r, i) == float8_type) {
        const char* text = PQgetvalue(r, row, i);
        double value = 0;
        // Parsing does not depend on the locale, and the text is read to the nearest double: "1.5"
        // becomes 0x1.8p+0, as in a SQLite dump.
        std::from_chars(text, text + PQgetlength(r, row, i), value);
        line += real_bits(value);
      } else {
        line += PQgetvalue(r, row, i);
      }
    }
    out.push_back(line);
  }
  return out;
}

void PostgresPayroll::copy_from(const std::string& sqlite_path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(sqlite_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  for (const char* table : payroll_tables) {
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, (std::string("SELECT * FROM ") + table).c_str(), -1, &s, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    // Columns are named from the SQLite side, so the two databases may order them differently.
    // Three columns A, B, C give "A, B, C" and "$1, $2, $3". Rows are added to what the table
    // holds; nothing is cleared first.
    std::string columns, parameters;
    for (int i = 0; i < sqlite3_column_count(s); ++i) {
      columns += (i ? ", " : "") + std::string(sqlite3_column_name(s, i));
      parameters += (i ? ", $" : "$") + std::to_string(i + 1);
    }
    const std::string insert = std::string("INSERT INTO ") + table + " (" + columns + ") VALUES (" + parameters + ")";
    while (sqlite3_step(s) == SQLITE_ROW) insert_row(admin_.get(), insert, s);
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
}

int PostgresPayroll::terminate_runs() {
  const auto ended =
      rows("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = '" + schema_ + "'");
  return ended.empty() ? 0 : std::stoi(ended.front());
}

bool PostgresPayroll::wait_until_a_run_waits_for_a_lock(int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (rows("SELECT 1 FROM pg_stat_activity WHERE application_name = '" + schema_ + "' AND wait_event_type = 'Lock'")
            .size() > 0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string engine_name(Engine engine) { return engine == Engine::sqlite ? "SQLite" : "PostgreSQL"; }

BothEngines::BothEngines() {
  for (const std::string& database : {sqlite_path(), pg.uri()}) {
    // Members are built before this body runs, so the folder and the schema both exist by now.
    const Outcome init = folder.tarvos({"init", database});
    EXPECT_EQ(init.status, 0) << init.err;
  }
}

std::vector<std::string> BothEngines::rows(Engine engine, const std::string& sql) {
  if (engine == Engine::postgres) return pg.rows(sql);
  // The file is opened for this call alone, so the test keeps no lock on it while a command runs.
  // For the same reason a transaction cannot span two calls on SQLite, though it can on
  // PostgreSQL.
  Payroll payroll(sqlite_path());
  return payroll.rows(sql);
}

void BothEngines::exec(Engine engine, const std::string& sql) {
  if (engine == Engine::postgres) return pg.exec(sql);
  Payroll payroll(sqlite_path());
  payroll.exec(sql);
}

testing::AssertionResult BothEngines::random_payroll(Engine engine, int seed, int loans) {
  if (testing::AssertionResult written = write_random_payroll(sqlite_path(), seed, loans); !written) return written;
  if (engine == Engine::postgres) copy_to_postgres();
  // Copying reports trouble only through the test's failure state, so that is what is checked
  // here.
  if (testing::Test::HasFailure())
    return testing::AssertionFailure() << "the random payroll " << seed << " is not whole on " << engine_name(engine);
  return testing::AssertionSuccess();
}

testing::AssertionResult write_random_payroll(const std::string& sqlite_path, int seed, int loans) {
  // The program is quoted for the shell but its arguments are not, so the paths must hold no
  // blanks or shell characters. After -c, sys.argv[1] is the model's folder, followed by the
  // database, the seed and the number of loans.
  const std::string command = std::string(TARVOS_PYTHON) +
                              " -c 'import sys; sys.path.insert(0, sys.argv[1]); "
                              "from liquidation_differential import RandomPayroll; "
                              "RandomPayroll(int(sys.argv[3]), int(sys.argv[4])).write(sys.argv[2])' " +
                              TARVOS_MODEL_DIR + " " + sqlite_path + " " + std::to_string(seed) + " " +
                              std::to_string(loans);
  if (std::system(command.c_str()) != 0) return testing::AssertionFailure() << "failed: " << command;
  return testing::AssertionSuccess();
}

unsigned documented_shard(const std::string& employee_code, unsigned count) {
  std::string code = employee_code;
  while (!code.empty() && code.back() == ' ') code.pop_back();
  std::uint64_t hash = 14695981039346656037ull;
  // Bytes are taken as unsigned so that those above 127 are not sign-extended, and the product
  // wraps at 64 bits as the hash requires. `count` must not be 0. An all-blank code keeps the
  // starting value, which for a count of 4 leaves remainder 1 and so gives shard 2.
  for (const unsigned char byte : code) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  return static_cast<unsigned>(hash % count) + 1;
}

}  // namespace payroll_test
