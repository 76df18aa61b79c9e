// Many loans through eight workers, as the ThreadSanitizer run (make
// test-tsan) drives them: whatever the number of workers, the same rows, CSV,
// trace and messages, also with loans skipped and ledger queries rejected
// on the way.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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
  RunResult result{
      Payroll(f.file("payroll.db")).tab_n(), read_file(f.file(name + ".csv")), read_file(f.file(name + ".txt")), {}};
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
  // One line for every loan that met the message, naming the first loans in
  // loan order.
  ASSERT_EQ(one.messages.size(), 1u);
  const std::string counted = "went on for ";
  const std::size_t at = one.messages[0].find(counted);
  ASSERT_NE(at, std::string::npos) << one.messages[0];
  EXPECT_GT(std::stoll(one.messages[0].substr(at + counted.size())), 1000) << one.messages[0];
  expect_same(one, eight);
}

// The CSV's rows as TAB_N's rows are read back: the amount by its bits.
std::vector<std::string> csv_rows(const std::string& csv) {
  std::vector<std::string> rows;
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t amount_at = line.rfind(',') + 1;
    char bits[64];
    std::snprintf(bits, sizeof bits, "%a", std::strtod(line.c_str() + amount_at, nullptr));
    std::string row = line.substr(0, amount_at) + bits;
    for (char& c : row)
      if (c == ',') c = '|';
    rows.push_back(row);
  }
  return rows;
}

// The rows are written to TAB_N in batches and the rest one at a time: in
// rowid order they are the CSV's rows, each with its own values, for one
// employee's few rows and then for the whole payroll (which replaces them).
TEST(ManyLoans, TabNHoldsTheCsvRowsInTheirOrder) {
  PayrollFolder f;
  fill_demo_payroll_copies(f, 3);
  const std::string employee = Payroll(f.file("payroll.db")).rows("SELECT min(EMPLEADO) FROM MSP").at(0);
  for (const Args& scope : {Args{"--employee", employee}, Args{}}) {
    Args args = liquidate_march({"--threads", "4", "--csv", "rows.csv"});
    args.insert(args.end(), scope.begin(), scope.end());
    const Outcome run = f.tarvos(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> in_rowid_order = Payroll(f.file("payroll.db"))
                                                        .rows(
                                                            "SELECT EMPLEADO, N_PRESTAMO, SEQ, CPTO, VALOR FROM TAB_N "
                                                            "WHERE CPR_ID = '2023-03' AND TNM_ID = 'M' ORDER BY rowid");
    EXPECT_FALSE(in_rowid_order.empty());
    EXPECT_EQ(in_rowid_order, csv_rows(read_file(f.file("rows.csv")))) << "scope: " << scope.size();
  }
}

}  // namespace
}  // namespace payroll_test
