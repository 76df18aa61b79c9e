// A PostgreSQL server that cannot be reached, refuses the login, lacks a
// table or goes away mid-run: one clear error naming the database by its
// masked URI, never a password, a non-zero exit, and TAB_N as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "postgres_payroll.h"

namespace payroll_test {
namespace {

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
      {"unreachable server", std::string("postgresql://someone:") + wrong_password + "@/postgres?host=/nonexistent/socket",
       {}, "cannot connect to the payroll database postgresql://someone:***@/postgres?host=/nonexistent/socket: "},
      {"wrong password in the URI", both.pg.uri_with_password(wrong_password), {}, "password authentication failed"},
      {"wrong password in PGPASSWORD", both.pg.uri_with_password(""), {{"PGPASSWORD", wrong_password}},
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
      EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
      EXPECT_EQ(run.err.find(wrong_password), std::string::npos) << c.name << ": " << run.err;
      EXPECT_EQ(run.err.find(PostgresPayroll::login_password), std::string::npos) << c.name << ": " << run.err;
    }
  }
  // The password's user is let in with the right password.
  const Outcome right = both.folder.tarvos({"init", both.pg.uri_with_password(PostgresPayroll::login_password)});
  EXPECT_EQ(right.status, 0) << right.err;
}

// The run's backends are ended while its workers wait for a lock on the
// switches table (which the workers alone read: the check before the loans
// are computed reads the settings, balances and ledger): the transaction
// that already deleted the period's rows never commits.  While it waits, its command line shows the URI masked.
TEST(ServerFailure, BackendsEndedMidRunLeaveTabNAsItWas) {
  BothEngines both;
  write_random_payroll(both.sqlite_path(), 31, 300);
  both.copy_to_postgres();
  ASSERT_FALSE(HasFailure());
  const std::string uri = both.pg.uri_with_password(PostgresPayroll::login_password);
  ASSERT_EQ(both.folder.tarvos(liquidate_args(uri, "P", "T")).status, 0);
  both.pg.exec("UPDATE TAB_N SET VALOR = -1");
  const std::vector<std::string> before = both.pg.tab_n();
  ASSERT_FALSE(before.empty());

  PostgresPayroll locker;  // a connection of its own holds the lock
  locker.exec("BEGIN; LOCK TABLE " + both.pg.schema() + ".SWITCHES IN ACCESS EXCLUSIVE MODE");
  const int pid = both.folder.start_tarvos(liquidate_args(uri, "P", "T", {"--threads", "3"}), {});
  ASSERT_GT(pid, 0);
  const bool waiting = both.pg.wait_until_a_run_waits_for_a_lock(60);
  const std::string command_line = command_line_of(pid);
  const int ended = both.pg.terminate_runs();
  locker.exec("ROLLBACK");
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(waiting) << "the run never waited for the lock";

  EXPECT_GE(ended, 2);  // the liquidation's connection and at least one worker's
  EXPECT_EQ(command_line.find(PostgresPayroll::login_password), std::string::npos) << command_line;
  EXPECT_NE(command_line.find(":***@"), std::string::npos) << command_line;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  const std::string err = read_file(both.folder.file(".err"));
  EXPECT_NE(err.find("could not answer"), std::string::npos) << err;
  EXPECT_NE(err.find("TAB_N keeps its previous rows"), std::string::npos) << err;
  EXPECT_EQ(err.find(PostgresPayroll::login_password), std::string::npos) << err;
  EXPECT_EQ(both.pg.tab_n(), before);
}

}  // namespace
}  // namespace payroll_test
