// A liquidation stopped by a signal.  SIGTERM and SIGINT stop it cleanly: no
// more loans are computed, the transaction rolls back, one line says so and
// the exit status is 128 + the signal.  SIGKILL cannot be caught; what it
// leaves is the same.  Either way TAB_N keeps the period's previous rows
// whole, and neither the CSV nor the trace lines appear.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "fault_fixture.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;

struct LiquidatedPayroll : PayrollFolder {
  explicit LiquidatedPayroll(int copies) {
    fill_demo_payroll_copies(*this, copies);
    const Outcome first = tarvos(liquidate_march({"--trace", "trace.txt"}));
    EXPECT_EQ(first.status, 0) << first.err;
    Payroll p(file("payroll.db"));
    rows_before = p.tab_n();
    trace_before = read_file(file("trace.txt"));
    p.exec("UPDATE MSP SET CUOTA = CUOTA + 1");
  }
  void expect_previous_rows_whole() const {
    Payroll p(file("payroll.db"));
    EXPECT_EQ(p.tab_n(), rows_before);
    EXPECT_EQ(read_file(file("trace.txt")), trace_before);
    EXPECT_FALSE(file_exists(file("rows.csv")));
  }
  std::vector<std::string> rows_before;
  std::string trace_before;
};

const Args outputs = {"--trace", "trace.txt", "--csv", "rows.csv", "--threads", "4"};

int wait_for(int pid) {
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return status;
}

// Signalled with every row written and the commit not yet made (the run's
// test hold): the clean stop's message and status.
TEST(Interruption, StopSignalRollsBackWithAMessage) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    LiquidatedPayroll f(1);
    const std::string marker = f.file("holding");
    const int pid = start_tarvos_raw(
        f, liquidate_march(outputs), [&] { setenv("TARVOS_TEST_HOLD_BEFORE_COMMIT", marker.c_str(), 1); },
        Command::with_test_hooks);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!file_exists(marker) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(file_exists(marker)) << read_file(f.file(".err"));
    kill(pid, signal);
    const int status = wait_for(pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_EQ(read_file(f.file(".err")), std::string("tarvos: interrupted by SIG") + sigabbrev_np(signal) +
                                             ": nothing was written; TAB_N keeps its previous rows\n");
    f.expect_previous_rows_whole();
  }
}

// Signalled at moments spread over a run of 27900 loans: each run either
// finished before the signal (status 0, every new row) or left the previous
// rows whole; never a mixture.  SIGTERM and SIGINT end it by the clean stop
// (or, before the stop is set up or once it is taken down, by the signal
// itself).  A run ended by the signal itself may have committed just before
// it (the signal came while the run published its outputs or exited): then
// it too leaves every new row.
TEST(Interruption, SignalAtAnyMomentLeavesOneWholeResult) {
  LiquidatedPayroll f(100);
  const std::vector<std::string> rows_before = f.rows_before;
  // The rows a run that goes through writes, from a copy of the payroll.
  PayrollFolder reference;
  std::filesystem::copy_file(f.file("payroll.db"), reference.file("payroll.db"));
  ASSERT_EQ(reference.tarvos(liquidate_march({"--trace", "t"})).status, 0);
  const std::vector<std::string> rows_after = Payroll(reference.file("payroll.db")).tab_n();
  ASSERT_NE(rows_after, rows_before);

  int stopped = 0;
  for (const int signal : {SIGTERM, SIGINT, SIGKILL}) {
    for (const int delay_ms : {1, 30, 100, 200, 400}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + " after " + std::to_string(delay_ms) + " ms");
      const int pid = start_tarvos_raw(f, liquidate_march(outputs), nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      kill(pid, signal);
      const int status = wait_for(pid);
      const std::vector<std::string> rows = Payroll(f.file("payroll.db")).tab_n();
      const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      const bool killed_after_commit = WIFSIGNALED(status) && rows == rows_after;
      if (finished || killed_after_commit) {
        EXPECT_EQ(rows, rows_after);
        // Back to the previous rows for the next signal.
        Payroll(f.file("payroll.db")).exec("UPDATE MSP SET CUOTA = CUOTA - 1");
        ASSERT_EQ(f.tarvos(liquidate_march({"--trace", "trace.txt"})).status, 0);
        Payroll(f.file("payroll.db")).exec("UPDATE MSP SET CUOTA = CUOTA + 1");
        std::filesystem::remove(f.file("rows.csv"));
        continue;
      }
      ++stopped;
      if (WIFEXITED(status)) {
        EXPECT_NE(signal, SIGKILL);
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << read_file(f.file(".err"));
        EXPECT_THAT(read_file(f.file(".err")), HasSubstr("interrupted by SIG"));
      } else {
        EXPECT_EQ(WTERMSIG(status), signal);
      }
      EXPECT_EQ(rows, rows_before);
      EXPECT_FALSE(file_exists(f.file("rows.csv")));
    }
  }
  EXPECT_GT(stopped, 0);
}

}  // namespace
}  // namespace payroll_test
