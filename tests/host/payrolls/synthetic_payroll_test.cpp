// `tarvos init --synthetic N`: the benchmark payroll is the same for a seed,
// holds every kind of loan it promises, and liquidates to the same rows and
// trace whatever the number of workers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "payroll_fixture.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;

using Args = std::vector<std::string>;

constexpr const char* loans = "3000";

struct SyntheticPayroll : PayrollFolder {
  std::vector<std::string> made(const std::string& db, const std::string& seed) {
    const Outcome made = tarvos({"init", "--synthetic", loans, "--seed", seed, db});
    EXPECT_EQ(made.status, 0) << made.err;
    return Payroll(file(db)).everything();
  }
};

TEST(SyntheticPayroll, TheSameSeedGivesTheSamePayrollAndAnotherSeedAnother) {
  SyntheticPayroll folder;
  const auto first = folder.made("a.db", "7");
  EXPECT_EQ(first, folder.made("b.db", "7"));
  EXPECT_NE(first, folder.made("c.db", "8"));
}

TEST(SyntheticPayroll, HoldsTheLoansAndAboutFiveLedgerRowsALoan) {
  SyntheticPayroll folder;
  folder.made("p.db", "1");
  Payroll p(folder.file("p.db"));
  EXPECT_EQ(p.rows("SELECT count(*) FROM MSP"), std::vector<std::string>{loans});
  // Three to seven rows for every loan, five on average.
  EXPECT_EQ(p.rows("SELECT min(n) >= 3, max(n) <= 7, abs(avg(n) - 5) < 0.2 FROM "
                   "(SELECT count(*) AS n FROM LIB GROUP BY EMPLEADO, N_PRESTAMO)"),
            std::vector<std::string>{"1|1|1"});
  EXPECT_EQ(p.rows("SELECT count(*) FROM MSP WHERE NOT EXISTS "
                   "(SELECT 1 FROM LIB WHERE LIB.EMPLEADO = MSP.EMPLEADO AND LIB.N_PRESTAMO = MSP.N_PRESTAMO)"),
            std::vector<std::string>{"0"});
  // Every concept set has loans.
  EXPECT_EQ(p.rows("SELECT count(*) FROM CMP WHERE ID NOT IN (SELECT CMP_ID FROM MSP)"), std::vector<std::string>{"0"});
}

TEST(SyntheticPayroll, RefusesAFilledDatabaseAndChangesNothing) {
  SyntheticPayroll folder;
  const auto before = folder.made("p.db", "1");
  const Outcome again = folder.tarvos({"init", "--synthetic", "10", "p.db"});
  EXPECT_EQ(again.status, 1);
  EXPECT_THAT(again.err, HasSubstr("--synthetic fills only an empty database"));
  EXPECT_EQ(Payroll(folder.file("p.db")).everything(), before);
  EXPECT_NE(folder.tarvos({"init", "--synthetic", "0", "q.db"}).status, 0);
  EXPECT_NE(folder.tarvos({"init", "--synthetic", "10", "--demo", "q.db"}).status, 0);
}

// Every method and setting at work: rows for every interest concept (day
// count, period days, flat rate, and the settings keyed in other cases), and
// the same rows and trace lines from one worker and from six.
TEST(SyntheticPayroll, LiquidatesEveryKindOfLoanAlikeWithOneWorkerAndWithSix) {
  SyntheticPayroll folder;
  folder.made("p.db", "3");
  const auto liquidated = [&](const std::string& threads) {
    const std::string trace = "trace-" + threads + ".txt";
    const Outcome run = folder.tarvos(liquidate_args("p.db", "2023-03", "M", {"--threads", threads, "--trace", trace}));
    EXPECT_EQ(run.status, 0) << run.err;
    return std::make_pair(Payroll(folder.file("p.db")).tab_n(), read_file(folder.file(trace)));
  };
  const auto one = liquidated("1");
  const auto six = liquidated("6");
  EXPECT_EQ(one.first, six.first);
  EXPECT_EQ(one.second, six.second);
  EXPECT_FALSE(one.second.empty());

  Payroll p(folder.file("p.db"));
  const auto concepts = p.rows("SELECT DISTINCT CPTO FROM TAB_N ORDER BY CPTO");
  const std::set<std::string> seen(concepts.begin(), concepts.end());
  for (const char* concept_code :
       {"KD", "ID", "AD", "KX", "IX", "KN", "IN", "KF", "IF", "KV", "IV", "KC", "KA", "AA", "KB", "IB"})
    EXPECT_TRUE(seen.count(concept_code)) << concept_code;
}

}  // namespace
}  // namespace payroll_test
