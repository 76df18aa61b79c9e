// The disk filling up while the liquidation writes TAB_N: the run fails with
// the system's reason, and the period's previous rows are whole.  The disk is
// a small tmpfs where the test may mount one, and always a file size limit
// (RLIMIT_FSIZE, with SIGXFSZ ignored so that the write fails instead of the
// signal ending the process).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include "fault_fixture.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;

// Twenty copies of the demo payroll: the rows of one liquidation take far
// more than the room the tests leave.
constexpr int copies = 20;

// A payroll liquidated once, with loans changed since, so that a run that
// went through would give other rows.
struct LiquidatedLargePayroll : PayrollFolder {
  LiquidatedLargePayroll() {
    fill_demo_payroll_copies(*this, copies);
    const Outcome first = tarvos(liquidate_march({"--trace", "trace.txt"}));
    EXPECT_EQ(first.status, 0) << first.err;
    Payroll p(file("payroll.db"));
    rows_before = p.tab_n();
    EXPECT_GT(rows_before.size(), 10000u);
    p.exec("UPDATE MSP SET CUOTA = CUOTA + 1");
    trace_before = read_file(file("trace.txt"));
  }
  std::vector<std::string> rows_before;
  std::string trace_before;
};

void expect_previous_rows_whole(const std::string& database, const LiquidatedLargePayroll& f) {
  Payroll p(database);
  EXPECT_EQ(p.rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(p.tab_n(), f.rows_before);
  EXPECT_EQ(read_file(f.file("trace.txt")), f.trace_before);
  EXPECT_FALSE(file_exists(f.file("rows.csv")));
}

TEST(DiskFull, SmallDiskFillsUpWhileTabNIsWritten) {
  LiquidatedLargePayroll f;
  const std::size_t database_size = file_size(f.file("payroll.db"));
  SmallDisk disk(f.file("disk"), database_size + (4u << 20));
  ASSERT_TRUE(disk.mounted()) << "mounting a tmpfs needs root";
  std::filesystem::copy_file(f.file("payroll.db"), f.file("disk/payroll.db"));
  // Room for the file's lock index and a little of the write-ahead log.
  disk.fill_leaving(96 << 10);

  Args args = liquidate_march({"--trace", "trace.txt", "--csv", "rows.csv", "--threads", "4"});
  args[1] = "disk/payroll.db";
  const Outcome run = f.tarvos(args);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("TAB_N: database or disk is full"));
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;

  disk.grow(database_size + (64u << 20));
  expect_previous_rows_whole(f.file("disk/payroll.db"), f);
  // With room again, the same run goes through.
  const Outcome again = f.tarvos(args);
  ASSERT_EQ(again.status, 0) << again.err;
  Payroll p(f.file("disk/payroll.db"));
  EXPECT_EQ(p.tab_n().size(), f.rows_before.size());
  EXPECT_NE(p.tab_n(), f.rows_before);
}

TEST(DiskFull, FileSizeLimitStopsTheWriteAheadLog) {
  LiquidatedLargePayroll f;
  const int status = run_tarvos_raw(f, liquidate_march({"--trace", "trace.txt", "--csv", "rows.csv"}), [] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 << 10, 64 << 10};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = read_file(f.file(".err"));
  EXPECT_THAT(err, HasSubstr("TAB_N: disk I/O error (File too large)"));
  expect_previous_rows_whole(f.file("payroll.db"), f);
}

}  // namespace
}  // namespace payroll_test
