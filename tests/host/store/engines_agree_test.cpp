// The same payroll liquidated on SQLite and on PostgreSQL: TAB_N to the bit,
// the trace and the CSV byte for byte.  The PostgreSQL payroll is the SQLite
// file copied over (every real to the bit), or made by `tarvos init --demo`
// on each engine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "postgres_payroll.h"
#include "printed_name.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;

struct PayrollSource {
  const char* name;
  std::string period, payroll_type;
  // Fills both engines with the same payroll.
  std::function<void(BothEngines&)> fill;
};

const PayrollSource sources[] = {
    {"small payroll copied from SQLite", "2021-01", "M",
     [](BothEngines& both) {
       Payroll sqlite(both.sqlite_path());
       fill_small_payroll(sqlite);
       both.copy_to_postgres();
     }},
    {"random payroll copied from SQLite", "P", "T",
     [](BothEngines& both) { EXPECT_TRUE(both.random_payroll(Engine::postgres, 11, 600)); }},
    {"demo payroll made on each engine", "2023-03", "M",
     [](BothEngines& both) {
       for (const std::string& database : {both.sqlite_path(), both.pg.uri()}) {
         const Outcome init = both.folder.tarvos({"init", "--demo", database});
         EXPECT_EQ(init.status, 0) << init.err;
       }
     }},
};

void PrintTo(const PayrollSource& source, std::ostream* out) { *out << source.name; }

class EnginesAgree : public testing::TestWithParam<PayrollSource> {};

TEST_P(EnginesAgree, SameRowsTraceAndCsvOnBothEngines) {
  const PayrollSource& source = GetParam();
  BothEngines both;
  source.fill(both);
  ASSERT_FALSE(HasFailure());

  for (const Engine engine : {Engine::sqlite, Engine::postgres}) {
    const std::string name = engine == Engine::sqlite ? "sqlite" : "postgres";
    const Outcome run =
        both.folder.tarvos(liquidate_args(both.database(engine), source.period, source.payroll_type,
                                          {"--threads", "4", "--trace", name + ".trace", "--csv", name + ".csv"}));
    ASSERT_EQ(run.status, 0) << engine_name(engine) << ": " << run.err;
  }
  const std::vector<std::string> rows = both.tab_n(Engine::sqlite);
  EXPECT_GT(rows.size(), 5u);
  EXPECT_EQ(both.tab_n(Engine::postgres), rows);
  const std::string trace = read_file(both.folder.file("sqlite.trace"));
  EXPECT_FALSE(trace.empty());
  EXPECT_EQ(read_file(both.folder.file("postgres.trace")), trace);
  EXPECT_EQ(read_file(both.folder.file("postgres.csv")), read_file(both.folder.file("sqlite.csv")));
}

INSTANTIATE_TEST_SUITE_P(Payrolls, EnginesAgree, testing::ValuesIn(sources), test_support::PrintedName());

// A second run on PostgreSQL replaces the period's rows with the same rows:
// the old ones are deleted in the same transaction that inserts the new.
TEST(EnginesAgree, RerunOnPostgresReplacesThePeriodsRows) {
  BothEngines both;
  ASSERT_TRUE(both.random_payroll(Engine::postgres, 5, 2000));
  const auto args = liquidate_args(both.pg.uri(), "P", "T", {"--threads", "3", "--trace", "t"});
  ASSERT_EQ(both.folder.tarvos(args).status, 0);
  const std::vector<std::string> first = both.pg.tab_n();
  // More rows than one insert batch carries, so that the last batch is a short one.
  EXPECT_GT(first.size(), 500u);
  const Outcome again = both.folder.tarvos(args);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(both.pg.tab_n(), first);
}

// A ledger row or a balance that a loan's run could not read is listed with
// the same reason on both engines, and nothing is written.  PostgreSQL's
// typed columns cannot hold text where a number belongs, but can hold a
// ledger reference too long for LIB.Ref and a balance that is no number.
TEST(EnginesAgree, UnreadableLedgerAndBalanceRowsAreListedAlikeOnBothEngines) {
  BothEngines both;
  {
    Payroll sqlite(both.sqlite_path());
    fill_small_payroll(sqlite);
  }
  both.copy_to_postgres();
  ASSERT_FALSE(HasFailure());
  const std::vector<std::string> loan = both.rows(Engine::sqlite, "SELECT EMPLEADO, N_PRESTAMO FROM MSP LIMIT 1");
  ASSERT_EQ(loan.size(), 1u);
  const std::string employee = loan[0].substr(0, loan[0].find('|'));
  const std::string number = loan[0].substr(loan[0].find('|') + 1);
  const std::string listed = "employee '" + employee + "' loan '" + number + "': ";

  std::string listings[2];
  for (const Engine engine : {Engine::sqlite, Engine::postgres}) {
    both.exec(engine, "INSERT INTO LIB VALUES ('" + employee + "', '" + number +
                          "', '2020-12-01', 10, 0, 'REFERENCE-OF-25-CHARACTER')");
    const std::vector<std::string> before = both.tab_n(engine);
    const Outcome run = both.folder.tarvos(liquidate_args(both.database(engine), "2021-01", "M", {"--trace", "t"}));
    EXPECT_EQ(run.status, 1) << engine_name(engine);
    EXPECT_EQ(both.tab_n(engine), before) << engine_name(engine);
    listings[engine == Engine::sqlite ? 0 : 1] = run.err;
  }
  const std::string reason =
      listed + "a ledger row of the loan: LIB.REF 'REFERENCE-OF-25-CHARACTER' is 25 bytes long, the field holds 20";
  EXPECT_THAT(listings[0], HasSubstr(reason));
  EXPECT_EQ(listings[1], listings[0]);

  both.exec(Engine::postgres, "UPDATE BALANCES SET BALANCE = 'NaN' WHERE N_PRESTAMO = '" + number + "'");
  const Outcome run = both.folder.tarvos(liquidate_args(both.pg.uri(), "2021-01", "M", {"--trace", "t"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr(reason + "; the balance of the loan under the concept 'K01': "
                                          "BALANCES.BALANCE: holds NaN, not a number\n"));
}

}  // namespace
}  // namespace payroll_test
