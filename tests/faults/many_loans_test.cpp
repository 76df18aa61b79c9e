// Many loans through eight workers, as the ThreadSanitizer run (make
// test-tsan) drives them: whatever the number of workers, the same rows, CSV,
// trace and messages, also with loans skipped and ledger queries rejected
// on the way.
#include <gtest/gtest.h>

#include <sstream>

#include "fault_fixture.h"

namespace payroll_test {
namespace {

struct RunResult {
  std::vector<std::string> rows;
  std::string csv;
  std::string trace;
  std::vector<std::string> messages;  // standard error's lines about loans
};

RunResult liquidate_with(PayrollFolder& f, const std::string& threads, const Args& more) {
  const std::string name = "threads-" + threads;
  Args args = liquidate_march({"--threads", threads, "--csv", name + ".csv", "--trace", name + ".txt"});
  args.insert(args.end(), more.begin(), more.end());
  const Outcome run = f.tarvos(args);
  EXPECT_EQ(run.status, 0) << run.err;
  RunResult result{Payroll(f.file("payroll.db")).tab_n(), read_file(f.file(name + ".csv")),
                   read_file(f.file(name + ".txt")), {}};
  std::istringstream lines(run.err);
  for (std::string line; std::getline(lines, line);)
    if (line.find("loan '") != std::string::npos) result.messages.push_back(line);
  return result;
}

void expect_same(const RunResult& one, const RunResult& eight) {
  EXPECT_EQ(eight.rows, one.rows);
  EXPECT_EQ(eight.csv, one.csv);
  EXPECT_EQ(eight.trace, one.trace);
  EXPECT_EQ(eight.messages, one.messages);
}

TEST(ManyLoans, EightWorkersWriteWhatOneWritesWithLoansSkipped) {
  PayrollFolder f;
  fill_demo_payroll_copies(f, 40);
  Payroll(f.file("payroll.db")).exec("UPDATE MSP SET F_INICIO = 'no date' WHERE rowid % 97 = 0");
  const RunResult one = liquidate_with(f, "1", {"--skip-invalid"});
  const RunResult eight = liquidate_with(f, "8", {"--skip-invalid"});
  EXPECT_GT(one.rows.size(), 20000u);
  EXPECT_GT(one.messages.size(), 100u);
  expect_same(one, eight);
}

TEST(ManyLoans, EightWorkersGoOnPastRejectedLedgerQueries) {
  PayrollFolder f;
  fill_demo_payroll_copies(f, 10);
  Payroll(f.file("payroll.db")).exec("DROP TABLE LIB");
  const RunResult one = liquidate_with(f, "1", {"--on-ledger-error", "continue"});
  const RunResult eight = liquidate_with(f, "8", {"--on-ledger-error", "continue"});
  EXPECT_GT(one.messages.size(), 1000u);
  expect_same(one, eight);
}

}  // namespace
}  // namespace payroll_test
