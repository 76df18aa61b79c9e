// tarvos_world_open checks the database it is given at once, on either
// engine: what is no database, or cannot be reached, is refused in one line
// that names it (a URI with its password masked), and never blocks.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <tarvos/tarvos.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>

#include "scratch_folder.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct RefusedDatabase {
  const char* what;
  std::string database;
  std::string message;           // the whole refusal begins so
  std::string reason;            // and goes on to say this
  std::string never_shown = {};  // a password, say
};

// Opens `database` on a thread of its own, waiting at most 10 s: a FIFO that
// blocked the open would fail the case, and is then opened for writing so
// that the waiting thread can end.
void expect_refused(const RefusedDatabase& c) {
  SCOPED_TRACE(c.what);
  auto opening = std::async(std::launch::async, [&c] {
    tarvos_world* world = nullptr;
    const tarvos_status status = tarvos_world_open(c.database.c_str(), &world);
    if (status == TARVOS_OK) tarvos_world_free(world);
    return std::make_pair(status, std::string(tarvos_last_error()));
  });
  if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "tarvos_world_open did not return within 10 s";
    const int fd = ::open(c.database.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  const auto [status, error] = opening.get();
  EXPECT_EQ(status, TARVOS_ERROR_WORLD);
  EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  EXPECT_THAT(error, HasSubstr(c.reason));
  EXPECT_THAT(error, Not(HasSubstr("\n")));
  if (!c.never_shown.empty()) {
    EXPECT_THAT(error, Not(HasSubstr(c.never_shown)));
  }
}

TEST(WorldOpen, WhatIsNoSqliteDatabaseIsRefusedAtOnceNamingIt) {
  const test_support::ScratchFolder scratch("tarvos-world-open");
  const std::string& dir = scratch.path();
  const std::string text = dir + "/payroll.txt", fifo = dir + "/payroll.fifo", folder = dir + "/payroll.d";
  std::ofstream(text) << "EMPLEADO;N_PRESTAMO\nE1;P1\n" << std::string(4096, 'x');
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const RefusedDatabase cases[] = {
      {"a text file", text, "cannot open the payroll database " + text + ": ", "it is not a SQLite database"},
      {"a FIFO", fifo, "cannot open the payroll database " + fifo + ": ", "it is a FIFO, not a database file"},
      {"a folder", folder, "cannot open the payroll database " + folder + ": ", "it is a folder, not a database file"},
      {"a missing file", dir + "/missing.db",
       "cannot open the payroll database " + dir + "/missing.db: ", "No such file or directory"},
  };
  for (const RefusedDatabase& c : cases) expect_refused(c);
}

// The test server's URI (postgresql:///postgres?host=DIR&port=P&user=postgres).
std::string test_server_uri() {
  const char* uri = std::getenv("TARVOS_TEST_PG_URI");
  if (uri == nullptr || *uri == '\0') throw std::runtime_error("TARVOS_TEST_PG_URI is not set: run through ctest");
  return uri;
}

// Runs `sql` on the test server as its superuser.
void admin(const std::string& sql) {
  PGconn* connection = PQconnectdb(test_server_uri().c_str());
  const bool connected = PQstatus(connection) == CONNECTION_OK;
  PGresult* result = connected ? PQexec(connection, sql.c_str()) : nullptr;
  const bool done = result != nullptr && PQresultStatus(result) == PGRES_COMMAND_OK;
  const std::string why = PQerrorMessage(connection);
  PQclear(result);
  PQfinish(connection);
  if (!done) throw std::runtime_error(sql + ": " + why);
}

// A role that must give its password (the test server asks it of members of
// password_login), dropped at the end.
class PostgresWorldOpen : public ::testing::Test {
 protected:
  void SetUp() override { admin("CREATE ROLE " + role_ + " LOGIN PASSWORD 'Right-Secret' IN ROLE password_login"); }
  void TearDown() override { admin("DROP ROLE IF EXISTS " + role_); }

  // The test server's URI with `replace` put for `what` in it.
  static std::string changed(const std::string& what, const std::string& replace) {
    std::string uri = test_server_uri();
    const std::size_t at = uri.find(what);
    if (at == std::string::npos) throw std::runtime_error("no " + what + " in the test server URI " + uri);
    return uri.replace(at, what.size(), replace);
  }

  const std::string role_ = "tarvos_world_pw_" + std::to_string(::getpid());
};

TEST_F(PostgresWorldOpen, ServerThatCannotBeUsedIsRefusedInOneLineWithThePasswordMasked) {
  const std::string wrong_host = changed("host=", "host=/nonexistent");
  const std::string wrong_database = changed("///postgres?", "///no_such_payroll?");
  const std::string wrong_password = "postgresql://" + role_ + ":Wr0ng-Secret@/" +
                                     changed("&user=postgres", "").substr(std::string("postgresql:///").size());
  const std::string masked = "postgresql://" + role_ + ":***@/";
  const RefusedDatabase cases[] = {
      {"the socket of no server", wrong_host, "cannot connect to the payroll database " + wrong_host + ": ",
       "/nonexistent"},
      {"a database the server has not", wrong_database,
       "cannot connect to the payroll database " + wrong_database + ": ", "\"no_such_payroll\" does not exist"},
      {"a wrong password", wrong_password, "cannot connect to the payroll database " + masked,
       "password authentication failed", "Wr0ng-Secret"},
  };
  for (const RefusedDatabase& c : cases) expect_refused(c);

  // The right password opens the world.
  tarvos_world* world = nullptr;
  const std::string right = wrong_password.substr(0, wrong_password.find("Wr0ng-Secret")) + "Right-Secret" +
                            wrong_password.substr(wrong_password.find("Wr0ng-Secret") + 12);
  EXPECT_EQ(tarvos_world_open(right.c_str(), &world), TARVOS_OK) << tarvos_last_error();
  tarvos_world_free(world);
}

}  // namespace
