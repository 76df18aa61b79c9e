// The module's ledger statement gives its rows in one order on both
// engines: undated rows first, then by FECHA, rows of one FECHA in the order
// LIB stores them.  A payroll whose sum depends on that order liquidates to
// the same TAB_N bits on SQLite and on PostgreSQL, with and without the
// read-ahead, by one worker and by eight, with and without LIB's index, with
// LIB an inheritance parent; and `explain --case` writes the same case on
// both, which replays to the rows the run gave.  Where LIB stores no order
// (a view) the summary says so, and the loans whose order the server then
// chooses go by their own statements.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/store/fnv1a.h"
#include "postgres_payroll.h"
#include "printed_name.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// One loan whose payments limit its capital installment to the last bits.
const std::string one_loan =
    "INSERT INTO CPR VALUES ('2024-01','2024-01-01','2024-01-31');"
    "INSERT INTO TNM VALUES ('M',30,1,30);"
    "INSERT INTO CMP VALUES ('H','K01','',0,'',0);"
    "INSERT INTO MSP VALUES ('E1','P1','H','2023-06-15',0,30,'N',0,30,'2023-12-31','2023-12-31',2000000,0,'J');";

struct OrderedPayroll {
  const char* what;
  std::string sql;           // on both engines' empty tables, before the run
  const char* sqlite_value;  // the capital installment the defined order gives
};

const OrderedPayroll ordered_payrolls[] = {
    {"an undated row summed first",
     one_loan + "INSERT INTO BALANCES VALUES ('K01','P1',1165836.91);"
                "INSERT INTO LIB VALUES ('E1','P1',NULL,543567.64,0,'R1'),('E1','P1','2023-11-01',563185.70,0,'R2'),"
                "('E1','P1','2023-12-01',59069.42,0,'R3');",
     "14.150000000139698"},
    {"rows of one date in the order stored, LIB without its index",
     one_loan +
         "INSERT INTO BALANCES VALUES ('K01','P1',340650.28); DROP INDEX LIB_LOAN;"
         "INSERT INTO LIB VALUES ('E1','P1','2023-12-01',58758.74,0,'a'),('E1','P1','2023-11-01',81180.14,0,'b'),"
         "('E1','P1','2023-12-01',11075.33,0,'c'),('E1','P1','2023-11-01',42747.15,0,'d'),"
         "('E1','P1','2023-10-01',22944.98,0,'e'),('E1','P1','2023-12-01',49394.72,0,'f'),"
         "('E1','P1','2023-11-01',52080.77,0,'g'),('E1','P1','2023-12-01',2167.16,0,'h'),"
         "('E1','P1','2023-11-01',20288.95,0,'i');",
     "12.340000000025611"},
};

void PrintTo(const OrderedPayroll& payroll, std::ostream* out) { *out << payroll.what; }

// A run's TAB_N, its summary and its status.
struct LiquidationRun {
  std::vector<std::string> tab_n;
  std::string err;
};

LiquidationRun liquidate(BothEngines& both, Engine engine, const std::string& period, const std::string& type,
                         const std::string& threads, bool read_ahead, const std::string& csv = "run.csv") {
  std::map<std::string, std::string> env;
  if (!read_ahead) env["TARVOS_TEST_NO_READ_AHEAD"] = "1";
  const std::string where = engine_name(engine) + ", " + threads + (read_ahead ? " threads read ahead" : " threads");
  const Outcome run = both.folder.tarvos(
      liquidate_args(both.database(engine), period, type, {"--threads", threads, "--csv", csv, "--verbose"}), env,
      Command::with_test_hooks);
  EXPECT_EQ(run.status, 0) << where << "\n" << run.err;
  return {both.tab_n(engine), where + "\n" + run.err};
}

// Every way of running the payroll gives the TAB_N of SQLite's run.
void expect_one_set_of_bits(BothEngines& both, const std::string& period, const std::string& type) {
  const LiquidationRun sqlite = liquidate(both, Engine::sqlite, period, type, "1", true);
  EXPECT_FALSE(sqlite.tab_n.empty());
  EXPECT_EQ(liquidate(both, Engine::sqlite, period, type, "8", true).tab_n, sqlite.tab_n);
  for (const auto& [threads, read_ahead] :
       {std::pair("1", true), std::pair("8", true), std::pair("1", false), std::pair("8", false)}) {
    const LiquidationRun pg = liquidate(both, Engine::postgres, period, type, threads, read_ahead);
    EXPECT_EQ(pg.tab_n, sqlite.tab_n) << pg.err;
  }
}

// `explain --case` of the employee on both engines: the same case, which
// the command checked replays to the rows the loan's run gave; true when the
// module read ledger rows for it.
bool expect_one_case(BothEngines& both, const std::string& period, const std::string& type,
                     const std::string& employee) {
  std::string cases[2];
  for (const Engine engine : {Engine::sqlite, Engine::postgres}) {
    const Outcome explained = both.folder.tarvos({"explain", both.database(engine), "--period", period,
                                                  "--payroll-type", type, "--employee", employee, "--case"});
    EXPECT_EQ(explained.status, 0) << engine_name(engine) << " " << employee << "\n" << explained.err;
    cases[engine == Engine::postgres] = explained.out;
  }
  EXPECT_EQ(cases[1], cases[0]) << employee;
  return cases[0].find("\"ledger\":[{") != std::string::npos;
}

class LedgerOrder : public testing::TestWithParam<OrderedPayroll> {};

TEST_P(LedgerOrder, GivesOneInstallmentOnBothEngines) {
  const OrderedPayroll& payroll = GetParam();
  BothEngines both;
  Payroll(both.sqlite_path()).exec(payroll.sql);
  both.pg.exec(payroll.sql);
  expect_one_set_of_bits(both, "2024-01", "M");
  EXPECT_THAT(read_file(both.folder.file("run.csv")), HasSubstr(std::string("K01,") + payroll.sqlite_value));
  EXPECT_TRUE(expect_one_case(both, "2024-01", "M", "E1"));
}

INSTANTIATE_TEST_SUITE_P(BothEngines, LedgerOrder, testing::ValuesIn(ordered_payrolls), test_support::PrintedName());

// Random payrolls with ledger rows made to depend on their order: seven more
// rows on a row's date (counted, their amounts changing the sum by their
// places, as many as make the server's sort no longer keep them in order),
// rows without a date, and rows moved to the end of the table.
struct RandomLedger {
  const char* what;
  std::string postgres_sql;  // on PostgreSQL's copy
  bool empty_dates = false;  // undated rows as empty texts as well (FECHA text on PostgreSQL), which a
                             // case file cannot carry
};

// The rows the inheritance case keeps in a child table: the tied rows added
// and every fifth row, which on SQLite are moved to the end of LIB, in their
// order, where the child's rows come on PostgreSQL.
const char* const moved_rows = "substr(REF, length(REF)) = 'b' OR VALOR * 5 = round(VALOR * 5)";

const RandomLedger random_ledgers[] = {
    {"LIB_LOAN", ""},
    {"no index", "DROP INDEX LIB_LOAN"},
    {"FECHA text with empty dates, no index", "", true},
    {"LIB an inheritance parent with a child table",
     std::string("DROP INDEX LIB_LOAN; CREATE TABLE LIB_MORE () INHERITS (LIB);"
                 "INSERT INTO LIB_MORE SELECT * FROM ONLY LIB WHERE ") +
         moved_rows + " ORDER BY ctid; DELETE FROM ONLY LIB WHERE " + moved_rows + ";"},
};

void PrintTo(const RandomLedger& ledger, std::ostream* out) { *out << ledger.what; }

class RandomLedgerOrder : public testing::TestWithParam<RandomLedger> {};

TEST_P(RandomLedgerOrder, GivesOneSetOfBitsOnBothEngines) {
  const RandomLedger& ledger = GetParam();
  BothEngines both;
  ASSERT_TRUE(write_random_payroll(both.sqlite_path(), 31, 150));
  Payroll sqlite(both.sqlite_path());
  sqlite.exec(
      "INSERT INTO LIB SELECT EMPLEADO, N_PRESTAMO, FECHA, VALOR / k + 0.1, VLR_DESC, substr(REF, 1, 19) || 'b' "
      "FROM LIB, (SELECT 3 AS k UNION ALL SELECT 7 UNION ALL SELECT 1e-9 UNION ALL SELECT 13 UNION ALL SELECT 17 "
      "UNION ALL SELECT 1e-7 UNION ALL SELECT 23) WHERE LIB.rowid % 3 = 0 AND trim(REF) <> '' AND VALOR > 0;"
      "INSERT INTO LIB SELECT EMPLEADO, N_PRESTAMO, NULL, VALOR / 7 + 0.3, VLR_DESC, 'u' FROM LIB WHERE rowid % 4 = 0;"
      "UPDATE LIB SET FECHA = NULL WHERE rowid % 11 = 0;");
  if (ledger.empty_dates) {
    sqlite.exec("DROP INDEX LIB_LOAN; UPDATE LIB SET FECHA = '' WHERE rowid % 9 = 0;");
    both.pg.exec("DROP INDEX LIB_LOAN; ALTER TABLE LIB ALTER COLUMN FECHA TYPE text");
  }
  both.copy_to_postgres();
  if (!ledger.postgres_sql.empty()) both.pg.exec(ledger.postgres_sql);
  if (ledger.postgres_sql.find("INHERITS") != std::string::npos) {
    const std::string moved = std::string("(") + moved_rows + ")";
    sqlite.exec("CREATE TABLE MOVED AS SELECT * FROM LIB WHERE " + moved + " ORDER BY rowid; DELETE FROM LIB WHERE " +
                moved + "; INSERT INTO LIB SELECT * FROM MOVED ORDER BY rowid; DROP TABLE MOVED; DROP INDEX LIB_LOAN");
    EXPECT_FALSE(both.pg.rows("SELECT 1 FROM LIB_MORE LIMIT 1").empty());
  }
  ASSERT_FALSE(HasFailure());
  expect_one_set_of_bits(both, "P", "T");
  // Every loan read ahead, those with rows tied on a date included.
  const LiquidationRun ahead = liquidate(both, Engine::postgres, "P", "T", "8", true);
  EXPECT_THAT(ahead.err, HasSubstr("\n  ledger of 0 loans and balances of "));
  EXPECT_THAT(ahead.err, HasSubstr(" asked of the database one by one, of 150 computed; the rest read in batches\n"));
  EXPECT_THAT(ahead.err, Not(HasSubstr("no stored order")));
  // A case file takes no empty date.
  if (ledger.empty_dates) return;
  const std::vector<std::string> undated =
      both.rows(Engine::sqlite,
                "SELECT DISTINCT MSP.EMPLEADO FROM MSP JOIN LIB USING (EMPLEADO, N_PRESTAMO) "
                "WHERE LIB.REF = 'u' ORDER BY 1 LIMIT 12");
  int read_rows = 0;
  for (const std::string& employee : undated) read_rows += expect_one_case(both, "P", "T", employee);
  EXPECT_GT(read_rows, 0);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, RandomLedgerOrder, testing::ValuesIn(random_ledgers),
                         test_support::PrintedName());

// Payrolls whose bits were already one on both engines keep them: the demo
// payroll and a synthetic one, each made on each engine, give the TAB_N they
// gave before the order was made explicit (the FNV-1a 64 of its dump).
struct KeptPayroll {
  const char* what;
  std::vector<std::string> made_by;  // tarvos init's options
  std::uint64_t tab_n_digest;
};

const KeptPayroll kept_payrolls[] = {
    {"the demo payroll", {"--demo"}, 17658385272169567468ull},
    {"a synthetic payroll", {"--synthetic", "3000", "--seed", "5"}, 3868934565645325837ull},
};

void PrintTo(const KeptPayroll& payroll, std::ostream* out) { *out << payroll.what; }

class KeptBits : public testing::TestWithParam<KeptPayroll> {};

TEST_P(KeptBits, OfAPayrollWithoutTiesOrUndatedRows) {
  const KeptPayroll& payroll = GetParam();
  BothEngines both;
  for (const Engine engine : {Engine::sqlite, Engine::postgres}) {
    std::vector<std::string> init = {"init", both.database(engine)};
    init.insert(init.end(), payroll.made_by.begin(), payroll.made_by.end());
    const Outcome made = both.folder.tarvos(init);
    ASSERT_EQ(made.status, 0) << made.err;
  }
  for (const Engine engine : {Engine::sqlite, Engine::postgres}) {
    for (const char* threads : {"1", "8"}) {
      const LiquidationRun run = liquidate(both, engine, "2023-03", "M", threads, true);
      std::uint64_t digest = host::fnv1a_offset_basis;
      for (const std::string& row : run.tab_n) digest = host::fnv1a_64(row + "\n", digest);
      EXPECT_GT(run.tab_n.size(), 100u) << run.err;
      EXPECT_EQ(digest, payroll.tab_n_digest) << run.err;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothEngines, KeptBits, testing::ValuesIn(kept_payrolls), test_support::PrintedName());

// LIB a view of the ledger's table: rows of one date come in the server's
// order, the summary says so once, and on PostgreSQL the loans with two
// counted rows on one date go by their own statements, read ahead or not.
TEST(LedgerOrderOfAView, IsTheServersAndTheSummarySaysSo) {
  BothEngines both;
  const std::string sql = ordered_payrolls[1].sql +
                          "INSERT INTO MSP VALUES ('E2','P2','H','2023-06-15',0,30,'N',0,30,'2023-12-31','2023-12-31',"
                          "2000000,0,'J');"
                          "INSERT INTO BALANCES VALUES ('K01','P2',5000);"
                          "INSERT INTO LIB VALUES ('E2','P2','2023-12-01',100,0,'x'),('E2','P2',NULL,50,0,'y');"
                          "ALTER TABLE LIB RENAME TO LEDGER; CREATE VIEW LIB AS SELECT * FROM LEDGER;";
  Payroll(both.sqlite_path()).exec(sql);
  both.pg.exec(sql);
  for (const Engine engine : {Engine::sqlite, Engine::postgres}) {
    const LiquidationRun by_statement = liquidate(both, engine, "2024-01", "M", "1", false);
    for (const char* threads : {"1", "8"}) {
      const LiquidationRun ahead = liquidate(both, engine, "2024-01", "M", threads, true);
      EXPECT_EQ(ahead.tab_n, by_statement.tab_n) << ahead.err;
      EXPECT_THAT(ahead.err, HasSubstr("\n  LIB has no stored order (a view): ledger rows of one date come in the "
                                       "server's order\n"));
      // E1's rows tie on their dates; E2's do not.
      if (engine == Engine::postgres) {
        EXPECT_THAT(ahead.err, HasSubstr("\n  ledger of 1 loan and balances of "));
        EXPECT_THAT(ahead.err, HasSubstr(" asked of the database one by one, of 2 computed"));
      }
    }
  }
}

// The statement the engine runs with its order made explicit is refused as
// the module's own text is: the message, the trace and the statement shown
// are the module's, never the engine's rewriting.
TEST(LedgerOrderRefused, ShowsTheModulesOwnStatement) {
  BothEngines both;
  const std::string sql = ordered_payrolls[0].sql + "ALTER TABLE LIB RENAME COLUMN FECHA TO DIA;";
  Payroll(both.sqlite_path()).exec(sql);
  both.pg.exec(sql);
  for (const Engine engine : {Engine::sqlite, Engine::postgres}) {
    for (const bool read_ahead : {true, false}) {
      std::map<std::string, std::string> env;
      if (!read_ahead) env["TARVOS_TEST_NO_READ_AHEAD"] = "1";
      const Outcome run =
          both.folder.tarvos(liquidate_args(both.database(engine), "2024-01", "M", {"--trace", "trace.txt"}), env,
                             Command::with_test_hooks);
      const std::string where = engine_name(engine) + (read_ahead ? ", read ahead" : "");
      EXPECT_EQ(run.status, 1) << where << "\n" << run.err;
      EXPECT_THAT(run.err, HasSubstr(engine == Engine::sqlite ? "rejected: no such column: LIB.FECHA"
                                                              : "rejected: column lib.fecha does not exist"))
          << where;
      EXPECT_THAT(run.err, HasSubstr("statement: Select * from LIB  WHERE  LIB.EMPLEADO = 'E1' AND  "
                                     "LIB.N_PRESTAMO = 'P1' ORDER BY LIB.FECHA\n"))
          << where;
      const std::string trace = read_file(both.folder.file("trace.txt"));
      for (const std::string& shown : {run.err, trace})
        for (const char* rewriting : {"rowid", "NULLS FIRST", "ctid", "tableoid"})
          EXPECT_THAT(shown, Not(HasSubstr(rewriting))) << where;
    }
  }
}

}  // namespace
}  // namespace payroll_test
