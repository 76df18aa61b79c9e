// Liquidations of one period at once on PostgreSQL: runs whose scopes share
// TAB_N rows wait for each other, as on SQLite, a bounded time and then give
// up naming the lock; runs that share no row go on side by side; and a run
// that waited reads the payroll as the run before it committed it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "postgres_payroll.h"

namespace payroll_test {
namespace {

const std::map<std::string, std::string> long_wait = {{"TARVOS_TEST_LOCK_WAIT_MS", "60000"}};
const std::map<std::string, std::string> short_wait = {{"TARVOS_TEST_LOCK_WAIT_MS", "200"}};

// The small payroll (employees E1, E2, E3) on PostgreSQL, liquidated once.
struct SmallPostgresPayroll {
  SmallPostgresPayroll() {
    Payroll sqlite(both.sqlite_path());
    fill_small_payroll(sqlite);
    both.copy_to_postgres();
    const Outcome first = both.folder.tarvos(liquidate_args(both.pg.uri(), "2021-01", "M"));
    EXPECT_EQ(first.status, 0) << first.err;
    liquidated = both.pg.tab_n();
    EXPECT_FALSE(liquidated.empty());
  }
  std::vector<std::string> args(std::vector<std::string> scope) const {
    return liquidate_args(both.pg.uri(), "2021-01", "M", std::move(scope));
  }
  BothEngines both;
  std::vector<std::string> liquidated;
};

// A run held open with every row written and the commit not yet made, in a
// folder of its own; it commits when let go.
class HeldRun {
 public:
  HeldRun(const SmallPostgresPayroll& payroll, const std::vector<std::string>& scope)
      : marker_(folder_.file("holding")) {
    pid_ = folder_.start_tarvos(payroll.args(scope), {{"TARVOS_TEST_HOLD_BEFORE_COMMIT", marker_}},
                                Command::with_test_hooks);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!file_exists(marker_) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(file_exists(marker_)) << read_file(folder_.file(".err"));
  }
  ~HeldRun() {
    if (pid_ > 0) let_go();
  }
  // Lets the run commit; its exit status.
  int let_go() {
    std::filesystem::remove(marker_);
    const int status = exit_status_of(pid_);
    pid_ = -1;
    return status;
  }
  std::string err() const { return read_file(folder_.file(".err")); }
  int pid() const { return pid_; }

 private:
  PayrollFolder folder_;
  std::string marker_;
  int pid_ = -1;
};

// A run of `scope` started, with a short lock wait, while a run of
// `held_scope` holds its commit; then the held run let go.  Every row of
// TAB_N is given another amount first, so that each run's rows show.
struct BesideAHeldRun {
  std::vector<std::string> stale;       // TAB_N before either run
  Outcome other;                        // the run started beside the held one
  std::vector<std::string> while_held;  // TAB_N once it ended, the held run not yet let go
  std::vector<std::string> after;       // TAB_N once the held run committed
};

BesideAHeldRun run_beside_a_held_run(SmallPostgresPayroll& payroll, const std::vector<std::string>& held_scope,
                                     const std::vector<std::string>& scope) {
  BesideAHeldRun runs;
  payroll.both.pg.exec("UPDATE TAB_N SET VALOR = -1");
  runs.stale = payroll.both.pg.tab_n();
  HeldRun held(payroll, held_scope);
  PayrollFolder elsewhere;
  runs.other = elsewhere.tarvos(payroll.args(scope), short_wait, Command::with_test_hooks);
  runs.while_held = payroll.both.pg.tab_n();
  EXPECT_EQ(held.let_go(), 0) << held.err();
  runs.after = payroll.both.pg.tab_n();
  return runs;
}

// The EMPLEADO of a row of Payroll::tab_n_sql ("CPR_ID|TNM_ID|EMPLEADO|...").
std::string employee_of(const std::string& row) {
  const std::size_t from = row.find('|', row.find('|') + 1) + 1;
  return row.substr(from, row.find('|', from) - from);
}

std::string lock_message(const char* waited) {
  return std::string(
             "tarvos: cannot begin the liquidation: another liquidation holds the lock of period '2021-01', "
             "payroll type 'M' in TAB_N (waited ") +
         waited + " s for it)\n";
}

// In the small payroll, shard 1/2 holds E2, shard 2/2 E1 and E3; shard 1/3
// holds E3, 2/3 E1 and 3/3 E2.
TEST(ConcurrentRuns, RunThatSharesRowsWithAHeldRunWaitsThenGivesUpNamingTheLock) {
  const struct {
    const char* what;
    std::vector<std::string> held;
    std::vector<std::string> waiting;
  } cases[] = {
      {"two whole runs", {}, {}},
      {"a shard behind a whole run", {}, {"--shard", "1/2"}},
      {"a whole run behind a shard", {"--shard", "1/2"}, {}},
      {"the same shard", {"--shard", "2/2"}, {"--shard", "2/2"}},
      {"shards of different N sharing E1", {"--shard", "2/2"}, {"--shard", "2/3"}},
      // Shards of different N wait for each other whatever employees they hold.
      {"shards of different N sharing no employee", {"--shard", "1/2"}, {"--shard", "1/3"}},
      {"the same employee", {"--employee", "E1"}, {"--employee", "E1"}},
      {"a shard behind one of its employees", {"--employee", "E1"}, {"--shard", "2/2"}},
      // Employee runs and shard runs wait for each other in any case.
      {"an employee outside a held shard", {"--shard", "1/2"}, {"--employee", "E1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SmallPostgresPayroll payroll;
    const BesideAHeldRun runs = run_beside_a_held_run(payroll, c.held, c.waiting);
    EXPECT_EQ(runs.other.status, 1);
    EXPECT_EQ(runs.other.err, lock_message("0.2"));
    EXPECT_EQ(runs.while_held, runs.stale);
    EXPECT_NE(runs.after, runs.stale);
  }
}

TEST(ConcurrentRuns, RunsThatShareNoRowGoOnSideBySide) {
  const struct {
    const char* what;
    std::vector<std::string> held;
    std::vector<std::string> beside;
    std::set<std::string> employees;  // whose rows the two replace
  } cases[] = {
      {"two shards of one N", {"--shard", "1/2"}, {"--shard", "2/2"}, {"E1", "E2", "E3"}},
      {"two other shards of another N", {"--shard", "3/3"}, {"--shard", "1/3"}, {"E2", "E3"}},
      {"two employees", {"--employee", "E1"}, {"--employee", "E2"}, {"E1", "E2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SmallPostgresPayroll payroll;
    const BesideAHeldRun runs = run_beside_a_held_run(payroll, c.held, c.beside);
    EXPECT_EQ(runs.other.status, 0) << runs.other.err;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < runs.stale.size(); ++i)
      expected.push_back(c.employees.count(employee_of(runs.stale[i])) ? payroll.liquidated[i] : runs.stale[i]);
    EXPECT_EQ(runs.after, expected);
  }
}

// The same period of another payroll's TAB_N is another scope.
TEST(ConcurrentRuns, AnotherPayrollsRunOfTheSamePeriodGoesOnBeside) {
  SmallPostgresPayroll payroll;
  SmallPostgresPayroll other;
  HeldRun held(payroll, {});
  const Outcome beside = other.both.folder.tarvos(other.args({}), short_wait, Command::with_test_hooks);
  EXPECT_EQ(beside.status, 0) << beside.err;
  EXPECT_EQ(held.let_go(), 0) << held.err();
}

// Runs of overlapping scopes started together all go through, one after
// another, and leave what one run leaves: none fails because another
// changed the rows it replaces.
TEST(ConcurrentRuns, OverlappingRunsStartedTogetherAllGoThrough) {
  const struct {
    const char* what;
    std::vector<std::vector<std::string>> runs;
  } cases[] = {
      {"four whole runs", {{}, {}, {}, {}}},
      {"every kind of run",
       {{}, {"--shard", "1/2"}, {"--shard", "2/2"}, {"--shard", "2/3"}, {"--employee", "0"}, {"--employee", "1"}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BothEngines both;
    // Seed 43: a payroll whose every deduction is a finite amount, so that
    // every run goes through without --skip-invalid.
    ASSERT_TRUE(both.random_payroll(Engine::postgres, 43, 300));
    ASSERT_EQ(both.folder.tarvos(liquidate_args(both.pg.uri(), "P", "T")).status, 0);
    const std::vector<std::string> liquidated = both.pg.tab_n();
    both.pg.exec("UPDATE TAB_N SET VALOR = -1");
    const std::vector<std::string> employees = both.pg.rows("SELECT DISTINCT EMPLEADO FROM MSP ORDER BY 1 LIMIT 2");
    ASSERT_EQ(employees.size(), 2u);

    std::vector<std::unique_ptr<PayrollFolder>> folders;
    std::vector<int> pids;
    for (auto scope : c.runs) {
      // "--employee I": the payroll's I-th employee, counted from 0.
      if (!scope.empty() && scope[0] == "--employee") scope[1] = employees[std::stoul(scope[1])];
      folders.push_back(std::make_unique<PayrollFolder>());
      pids.push_back(folders.back()->start_tarvos(liquidate_args(both.pg.uri(), "P", "T", scope), long_wait,
                                                  Command::with_test_hooks));
    }
    for (std::size_t i = 0; i < pids.size(); ++i)
      EXPECT_EQ(exit_status_of(pids[i]), 0) << read_file(folders[i]->file(".err"));
    EXPECT_EQ(both.pg.tab_n(), liquidated);
  }
}

// The held run liquidates the payroll as it was when it began; the loans
// change meanwhile.  The run that waited for it begins after its commit: it
// reads the changed loans and replaces the rows the held run committed.
TEST(ConcurrentRuns, RunThatWaitedReadsWhatTheRunBeforeItCommitted) {
  SmallPostgresPayroll payroll;
  HeldRun held(payroll, {});
  payroll.both.pg.exec("UPDATE MSP SET CUOTA = CUOTA + 1");
  PayrollFolder elsewhere;
  const int waiting = elsewhere.start_tarvos(payroll.args({}), long_wait, Command::with_test_hooks);
  // Given time to reach the lock; were it later, it would still come after.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(payroll.both.pg.tab_n(), payroll.liquidated);
  EXPECT_EQ(held.let_go(), 0) << held.err();
  EXPECT_EQ(exit_status_of(waiting), 0) << read_file(elsewhere.file(".err"));
  const std::vector<std::string> after_both = payroll.both.pg.tab_n();

  // What one run of the changed payroll gives.
  ASSERT_EQ(payroll.both.folder.tarvos(payroll.args({})).status, 0);
  const std::vector<std::string> changed = payroll.both.pg.tab_n();
  EXPECT_NE(changed, payroll.liquidated);
  EXPECT_EQ(after_both, changed);
}

// Whether process `pid` has a handler of its own for `signal` (its
// SigCgt mask in /proc), waiting at most `wait` for it.
bool catches_signal_within(int pid, int signal, std::chrono::seconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  const unsigned long long bit = 1ULL << (signal - 1);
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) & bit) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A stop signal ends the wait at once, as it ends a run between loans.
TEST(ConcurrentRuns, StopSignalEndsTheWait) {
  SmallPostgresPayroll payroll;
  HeldRun held(payroll, {});
  PayrollFolder elsewhere;
  const int waiting = elsewhere.start_tarvos(payroll.args({}), long_wait, Command::with_test_hooks);
  // Signalled once its stop signals' handlers are in place, however slowly a
  // loaded machine starts it; then given time to reach the lock.
  EXPECT_TRUE(catches_signal_within(waiting, SIGTERM, std::chrono::seconds(60)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(waiting, SIGTERM);
  EXPECT_EQ(exit_status_of(waiting), 143);
  EXPECT_EQ(read_file(elsewhere.file(".err")),
            "tarvos: interrupted by SIGTERM: nothing was written; TAB_N keeps its previous rows\n");
  EXPECT_EQ(held.let_go(), 0) << held.err();
}

}  // namespace
}  // namespace payroll_test
