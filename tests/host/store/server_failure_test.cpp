// A PostgreSQL server that cannot be reached, refuses the login, lacks a
// table or goes away mid-run: one clear error naming the database by its
// masked URI, never a password, a non-zero exit, and TAB_N as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "postgres_payroll.h"

namespace payroll_test {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* wrong_password = "Wrong-Pw-4471";

bool one_line(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

std::string command_line_of(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ServerFailure, BadConnectionsGiveOneLineWithTheUriMasked) {
  BothEngines both;
  PostgresPayroll empty_schema;
  const struct {
    const char* name;
    std::string uri;
    std::map<std::string, std::string> env;
    const char* says;
  } cases[] = {
      {"unreachable server",
       std::string("postgresql://someone:") + wrong_password + "@/postgres?host=/nonexistent/socket",
       {},
       "cannot connect to the payroll database postgresql://someone:***@/postgres?host=/nonexistent/socket: "},
      {"wrong password in the URI", both.pg.uri_with_password(wrong_password), {}, "password authentication failed"},
      {"wrong password in PGPASSWORD",
       both.pg.uri_with_password(""),
       {{"PGPASSWORD", wrong_password}},
       "password authentication failed"},
      {"missing table", empty_schema.uri(), {}, "has no table MSP"},
  };
  for (const auto& c : cases) {
    for (const std::vector<std::string>& args :
         {liquidate_args(c.uri, "2021-01", "M"), std::vector<std::string>{"init", "--demo", c.uri}}) {
      if (args.front() == "init" && std::string(c.name) == "missing table") continue;  // init makes the tables
      const Outcome run = both.folder.tarvos(args, c.env);
      EXPECT_EQ(run.status, 1) << c.name << ": " << run.err;
      EXPECT_TRUE(one_line(run.err)) << c.name << ": " << run.err;
      EXPECT_THAT(run.err, HasSubstr(c.says)) << c.name << ": " << run.err;
      EXPECT_THAT(run.err, Not(HasSubstr(wrong_password))) << c.name << ": " << run.err;
      EXPECT_THAT(run.err, Not(HasSubstr(PostgresPayroll::login_password))) << c.name << ": " << run.err;
    }
  }
  // The password's user is let in with the right password.
  const Outcome right = both.folder.tarvos({"init", both.pg.uri_with_password(PostgresPayroll::login_password)});
  EXPECT_EQ(right.status, 0) << right.err;
}

// The run's backends are ended while it waits for a lock on the switches
// table (its first read: the settings and switches it keeps for the
// workers), and while it holds before its commit with every row written:
// the transaction never commits.  While it waits, its command line shows
// the URI masked.
TEST(ServerFailure, BackendsEndedMidRunLeaveTabNAsItWas) {
  BothEngines both;
  ASSERT_TRUE(both.random_payroll(Engine::postgres, 31, 300));
  const std::string uri = both.pg.uri_with_password(PostgresPayroll::login_password);
  ASSERT_EQ(both.folder.tarvos(liquidate_args(uri, "P", "T")).status, 0);
  both.pg.exec("UPDATE TAB_N SET VALOR = -1");
  const std::vector<std::string> before = both.pg.tab_n();
  ASSERT_FALSE(before.empty());
  const std::string marker = both.folder.file("holding");

  for (const bool held_before_commit : {false, true}) {
    SCOPED_TRACE(held_before_commit ? "held before its commit" : "waiting for a lock");
    PostgresPayroll locker;  // a connection of its own holds the lock
    std::map<std::string, std::string> env;
    if (held_before_commit)
      env["TARVOS_TEST_HOLD_BEFORE_COMMIT"] = marker;
    else
      locker.exec("BEGIN; LOCK TABLE " + both.pg.schema() + ".SWITCHES IN ACCESS EXCLUSIVE MODE");
    const int pid =
        both.folder.start_tarvos(liquidate_args(uri, "P", "T", {"--threads", "3"}), env, Command::with_test_hooks);
    ASSERT_GT(pid, 0);
    bool there = false;
    if (held_before_commit) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!(there = std::filesystem::exists(marker)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else {
      there = both.pg.wait_until_a_run_waits_for_a_lock(60);
    }
    const std::string command_line = command_line_of(pid);
    const int ended = both.pg.terminate_runs();
    if (held_before_commit)
      std::filesystem::remove(marker);
    else
      locker.exec("ROLLBACK");
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(there) << "the run never got there";

    EXPECT_GE(ended, 1);
    EXPECT_THAT(command_line, Not(HasSubstr(PostgresPayroll::login_password)));
    EXPECT_THAT(command_line, HasSubstr(":***@"));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    const std::string err = read_file(both.folder.file(".err"));
    EXPECT_THAT(err, HasSubstr("connection"));
    EXPECT_THAT(err, Not(HasSubstr(PostgresPayroll::login_password)));
    EXPECT_EQ(both.pg.tab_n(), before);
  }
}

// LIB as a view whose every row calls `check` (a function of the test's
// own, returning boolean) in the payroll's schema.
void read_lib_through(PostgresPayroll& pg, const std::string& check_body) {
  pg.exec("ALTER TABLE LIB RENAME TO lib_rows; CREATE FUNCTION lib_check() RETURNS boolean LANGUAGE plpgsql AS $$ " +
          check_body + " $$; CREATE VIEW LIB AS SELECT * FROM lib_rows WHERE lib_check()");
}

std::size_t lines_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) n += line.find(part) != std::string::npos;
  return n;
}

// The workers' backends are ended while they read their loans' ledger rows
// (a ledger read slowed down): one line says the connection was lost and
// why, no loan is blamed, and libpq's own lines never show.
TEST(ServerFailure, WorkersConnectionsEndedMidRunSayTheConnectionWasLost) {
  BothEngines both;
  ASSERT_TRUE(both.random_payroll(Engine::postgres, 31, 300));
  read_lib_through(both.pg, "BEGIN PERFORM pg_sleep(0.01); RETURN true; END;");
  const int pid = both.folder.start_tarvos(liquidate_args(both.pg.uri(), "P", "T", {"--threads", "3"}), {},
                                           Command::with_test_hooks);
  ASSERT_GT(pid, 0);
  PostgresPayroll watcher;
  bool reading = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(reading = !watcher
                          .rows("SELECT 1 FROM pg_stat_activity WHERE application_name = '" + both.pg.schema() +
                                "' AND state = 'active' AND query LIKE '%WITH ORDINALITY AS k(e, n, o)%'")
                          .empty()) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const int ended = both.pg.terminate_runs();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(reading) << "no worker read its loans";
  EXPECT_GE(ended, 3);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The random payroll's concept codes may cut to one code: those warnings
  // come before the run's work and are no part of its failure.
  std::string err;
  std::stringstream lines(read_file(both.folder.file(".err")));
  for (std::string line; std::getline(lines, line);)
    if (!line.starts_with("tarvos: warning: the concept codes ")) err += line + "\n";
  EXPECT_TRUE(one_line(err)) << err;
  // The reason is the server's, where the connection read it before it
  // closed; libpq's own where the socket closed first.
  EXPECT_THAT(err, AnyOf(HasSubstr("the connection to the server was lost (terminating connection due to "
                                   "administrator command)"),
                         HasSubstr("the connection to the server was lost (no connection to the server)")));
  EXPECT_THAT(err, Not(HasSubstr("loan")));
  EXPECT_THAT(err, Not(HasSubstr("FATAL")));
  EXPECT_THAT(err, Not(HasSubstr("WARNING")));
}

// A notice the database raises on every ledger row a worker reads, and a
// warning: each shown once, in the command's words, and the run goes through.
TEST(ServerFailure, ServerNoticesShowOnceInTheCommandsWords) {
  BothEngines both;
  ASSERT_TRUE(both.random_payroll(Engine::postgres, 31, 300));
  read_lib_through(both.pg,
                   "BEGIN RAISE NOTICE 'the ledger is audited'; RAISE WARNING 'the audit is slow'; "
                   "RETURN true; END;");
  const Outcome run = both.folder.tarvos(liquidate_args(both.pg.uri(), "P", "T", {"--threads", "3"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(lines_of(run.err, "tarvos: the server says: the ledger is audited"), 1u) << run.err;
  EXPECT_EQ(lines_of(run.err, "tarvos: the server warns: the audit is slow"), 1u) << run.err;
  EXPECT_EQ(lines_of(run.err, "the ledger is audited"), 1u) << run.err;
  EXPECT_THAT(run.err, Not(HasSubstr("NOTICE")));
  EXPECT_THAT(run.err, Not(HasSubstr("WARNING")));
}

}  // namespace
}  // namespace payroll_test
