// End-to-end liquidation tests: a temporary folder per test, the built tarvos
// command run in it as a payroll officer would run it, and the payroll
// database made and read back through SQLite in the test.
#pragma once

#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace payroll_test {

struct Outcome {
  int status = -1;  // exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// The command a test starts: the shipped one, or tarvos-test, the same
// command with the test hooks of its runs installed (tests/command/): it
// obeys TARVOS_TEST_HOLD_BEFORE_COMMIT, TARVOS_TEST_LOCK_WAIT_MS and
// TARVOS_TEST_NO_READ_AHEAD.
enum class Command { shipped, with_test_hooks };
const std::string& command_path(Command command);

// SOURCE_DATE_EPOCH of the commands a test starts, unless it gives its own:
// the moment a report's page says it was made (2023-11-14T22:13:20Z).
inline constexpr const char* page_moment = "1700000000";

// The folder a test's command runs in (test_support::ScratchFolder): removed
// when the test passes, kept and named when it fails.
class PayrollFolder {
 public:
  PayrollFolder() = default;
  PayrollFolder(const PayrollFolder&) = delete;
  PayrollFolder& operator=(const PayrollFolder&) = delete;

  const std::string& path() const { return scratch_.path(); }
  std::string file(const std::string& name) const { return scratch_.file(name); }
  // A folder beside this one that every user may write in (mode 1777), made
  // on first use and gone with this one: the TMPDIR of a command the test
  // runs as another user, who may not write in the test's own TMPDIR.
  std::string temporary_folder_for_any_user() const;

  // Runs `tarvos ARGS` in this folder with standard input empty (no officer
  // at a terminal), `env` added to the environment.
  Outcome tarvos(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                 Command command = Command::shipped) const;
  // Starts it without waiting; the process id.
  int start_tarvos(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                   Command command = Command::shipped) const;

 private:
  test_support::ScratchFolder scratch_{"tarvos-payroll"};
  mutable std::unique_ptr<test_support::ScratchFolder> any_user_;
};

// The tarvos command's arguments for one liquidation of `database`.
std::vector<std::string> liquidate_args(const std::string& database, const std::string& period,
                                        const std::string& payroll_type, std::vector<std::string> more = {});

// The exit status of a command started with start_tarvos, or 128 + the
// signal that ended it.  One that has not ended within two minutes is
// killed, and the test fails.
int exit_status_of(int pid);

// The text of a file; empty when it does not exist.
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// A payroll database file opened for the test's own statements.
class Payroll {
 public:
  explicit Payroll(const std::string& path);
  ~Payroll();
  Payroll(const Payroll&) = delete;
  Payroll& operator=(const Payroll&) = delete;

  // Runs statements; the test fails when SQLite refuses them.
  void exec(const std::string& sql);
  // Every row of a query, the values of a row separated by '|'; a real as
  // its exact bits (so that two dumps are equal only when the doubles are).
  std::vector<std::string> rows(const std::string& sql);
  // The whole TAB_N table in key order.
  std::vector<std::string> tab_n() { return rows(tab_n_sql); }
  // Every table of the payroll, in a fixed order: equal dumps are equal
  // databases.
  std::vector<std::string> everything();

  static const char* const tab_n_sql;

 private:
  sqlite3* db_ = nullptr;
};

// The rows of a TAB_N dump of the period 2021-01 and the payroll type M
// whose loan is not among `skipped`.
std::vector<std::string> tab_n_without(const std::vector<std::string>& rows, const std::vector<std::string>& skipped);

// A small payroll on top of the tables `tarvos init` makes: the period
// 2021-01 (January), the monthly payroll type M, two concept sets (C1: capital
// K01 with interest I01 traced, C2: capital K02 only) and five loans of three
// employees, each with a balance and the first with ledger rows.
void fill_small_payroll(Payroll& payroll);

}  // namespace payroll_test
