// What the liquidation refuses: bad loans (listed, nothing written, or
// skipped on request), a database it cannot use (one line, nothing changed),
// a rejected ledger query and a look-up the database cannot answer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "payroll_fixture.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using Args = std::vector<std::string>;

// The small payroll, liquidated once, so that TAB_N holds the rows a failed
// run must leave alone.
struct LiquidatedPayroll : PayrollFolder {
  LiquidatedPayroll() {
    EXPECT_EQ(tarvos({"init", db}).status, 0);
    Payroll p(file(db));
    fill_small_payroll(p);
    const Outcome first = tarvos(liquidate_args(db, "2021-01", "M", {"--trace", "trace.txt"}));
    EXPECT_EQ(first.status, 0) << first.err;
    rows_before = p.tab_n();
    EXPECT_FALSE(rows_before.empty());
  }
  const std::string db = "payroll.db";
  std::vector<std::string> rows_before;
};

// Loans of employee E9, each valid but for one value, with the reason the
// listing must give.
struct BadLoan {
  const char* what;
  const char* sql;  // run after loan 'X<n>' of E9 is added; $ stands for its loan number
  const char* reason;
};

const BadLoan bad_loans[] = {
    {"a date that is not a calendar date", "UPDATE MSP SET F_INICIO = '2021-02-30' WHERE N_PRESTAMO = '$'",
     "MSP.F_INICIO '2021-02-30' is not a calendar date"},
    {"text in a date column", "UPDATE MSP SET F_ULT_INT = 'abc' WHERE N_PRESTAMO = '$'",
     "MSP.F_ULT_INT 'abc' is not a calendar date"},
    {"a number in a date column", "UPDATE MSP SET F_ULT_DSCTO = 20210115 WHERE N_PRESTAMO = '$'",
     "MSP.F_ULT_DSCTO '20210115' is not a calendar date"},
    {"a text too long for its field", "UPDATE MSP SET TP_DIAS = 'JJ' WHERE N_PRESTAMO = '$'",
     "MSP.TP_DIAS 'JJ' is 2 bytes long, the field holds 1"},
    {"a NUL in a text", "UPDATE MSP SET PAG_INTERES = 'A' || char(0) WHERE N_PRESTAMO = '$'",
     "MSP.PAG_INTERES 'A\\x00' holds a NUL character"},
    {"text where a number belongs", "UPDATE MSP SET CUOTA = 'abc' WHERE N_PRESTAMO = '$'",
     "MSP.CUOTA: holds the text 'abc', not a number"},
    {"binary data where a number belongs", "UPDATE MSP SET VLR_BASE = x'00ff' WHERE N_PRESTAMO = '$'",
     "MSP.VLR_BASE: holds binary data"},
    {"an int32 out of range", "UPDATE MSP SET AMORTIZACION = 3000000000 WHERE N_PRESTAMO = '$'",
     "MSP.AMORTIZACION 3000000000 is out of the int32 range"},
    {"a fraction in an int32", "UPDATE MSP SET PER_I = 2.5 WHERE N_PRESTAMO = '$'",
     "MSP.PER_I 2.5 is not a whole number"},
    {"no concept set", "UPDATE MSP SET CMP_ID = NULL WHERE N_PRESTAMO = '$'", "MSP.CMP_ID is NULL"},
    {"a missing concept set", "UPDATE MSP SET CMP_ID = 'NOPE' WHERE N_PRESTAMO = '$'",
     "the concept set 'NOPE' of MSP.CMP_ID is not in CMP"},
    {"a concept code too long",
     "INSERT INTO CMP VALUES ('C$', 'K$', 'INTXX', 0, '', 0); UPDATE MSP SET CMP_ID = 'C$' WHERE N_PRESTAMO = '$'",
     "CMP.CPTO_I 'INTXX' is 5 bytes long, the field holds 4"},
    {"a ledger reference too long for LIB.Ref",
     "INSERT INTO LIB VALUES ('E9', '$', '2021-01-02', 10, 0, 'REFERENCE-OF-25-CHARACTER')",
     "LIB.REF 'REFERENCE-OF-25-CHARACTER' is 25 bytes long, the field holds 20"},
    {"text where a ledger amount belongs", "INSERT INTO LIB VALUES ('E9', '$', '2021-01-02', 'ten', 0, 'R')",
     "LIB.VALOR: holds the text 'ten', not a number"},
    {"text where the balance belongs", "UPDATE BALANCES SET BALANCE = 'lots' WHERE N_PRESTAMO = '$'",
     "BALANCES.BALANCE: holds the text 'lots', not a number"},
    {"binary data where a ledger amount belongs", "INSERT INTO LIB VALUES ('E9', '$', '2021-01-02', 10, x'00ff', 'R')",
     "LIB.VLR_DESC: holds binary data"},
    {"binary data where the balance belongs", "UPDATE BALANCES SET BALANCE = x'01' WHERE N_PRESTAMO = '$'",
     "BALANCES.BALANCE: holds binary data"},
};

void add_bad_loans(Payroll& p) {
  int n = 0;
  for (const BadLoan& bad : bad_loans) {
    const std::string loan = "X" + std::to_string(++n);
    p.exec("INSERT INTO MSP VALUES ('E9', '" + loan +
           "', 'C2', '2020-01-01', 0, 30, '', 0, 0, NULL, NULL, 100, 0, 'J');"
           "INSERT INTO BALANCES VALUES ('K02', '" +
           loan + "', 1000);");
    std::string sql = bad.sql;
    for (std::size_t at; (at = sql.find('$')) != std::string::npos;) sql.replace(at, 1, loan);
    p.exec(sql);
  }
}

// The listing's line for a loan, or empty text.
std::string line_of(const std::string& listing, const std::string& loan) {
  const std::size_t at = listing.find("employee 'E9' loan '" + loan + "': ");
  if (at == std::string::npos) return {};
  return listing.substr(at, listing.find('\n', at) - at);
}

TEST(LiquidationRefusals, EveryBadLoanIsListedWithItsReasonAndNothingIsWritten) {
  LiquidatedPayroll f;
  Payroll p(f.file(f.db));
  add_bad_loans(p);
  const std::string trace_before = read_file(f.file("trace.txt"));

  const Outcome run = f.tarvos(liquidate_args(f.db, "2021-01", "M", {"--trace", "trace.txt", "--csv", "rows.csv"}));
  EXPECT_EQ(run.status, 1);
  const std::size_t count = std::size(bad_loans);
  EXPECT_THAT(run.err, HasSubstr(std::to_string(count) + " of " + std::to_string(5 + count) +
                                 " loans cannot be liquidated; nothing was written"));
  int n = 0;
  for (const BadLoan& bad : bad_loans) {
    SCOPED_TRACE(bad.what);
    EXPECT_THAT(line_of(run.err, "X" + std::to_string(++n)), HasSubstr(bad.reason)) << run.err;
  }
  EXPECT_EQ(p.tab_n(), f.rows_before);
  EXPECT_FALSE(file_exists(f.file("rows.csv")));
  EXPECT_EQ(read_file(f.file("trace.txt")), trace_before);
}

// The ledger is checked in parts on several connections; a loan's unreadable
// ledger rows are still listed in the order of the table, the first and the
// last row of LIB here.
TEST(LiquidationRefusals, UnreadableLedgerRowsAreListedInTheOrderOfTheTable) {
  LiquidatedPayroll f;
  Payroll p(f.file(f.db));
  p.exec(
      "INSERT INTO MSP VALUES ('E9', 'X1', 'C2', '2020-01-01', 0, 30, '', 0, 0, NULL, NULL, 100, 0, 'J');"
      "INSERT INTO BALANCES VALUES ('K02', 'X1', 1000);"
      "INSERT INTO LIB (rowid, EMPLEADO, N_PRESTAMO, FECHA, VALOR, VLR_DESC, REF) "
      "VALUES ((SELECT min(rowid) - 1 FROM LIB), 'E9', 'X1', '2021-01-02', 'first', 0, 'R');"
      "INSERT INTO LIB VALUES ('E9', 'X1', '2021-01-03', 'last', 0, 'R')");
  const Outcome run = f.tarvos(liquidate_args(f.db, "2021-01", "M", {"--trace", "trace.txt"}));
  EXPECT_EQ(run.status, 1);
  const std::string line = line_of(run.err, "X1");
  const std::size_t first = line.find("'first'");
  const std::size_t last = line.find("'last'");
  ASSERT_NE(first, std::string::npos) << run.err;
  ASSERT_NE(last, std::string::npos) << run.err;
  EXPECT_LT(first, last) << line;
}

// A key that is NULL (in a payroll whose MSP allows it) or longer than its
// field: the loan is refused, never read under a cut code.
TEST(LiquidationRefusals, LoanKeysMustBePresentAndFitTheirFields) {
  LiquidatedPayroll f;
  Payroll p(f.file(f.db));
  p.exec(R"sql(
    CREATE TABLE MSP_LOOSE AS SELECT * FROM MSP;
    DROP TABLE MSP;
    ALTER TABLE MSP_LOOSE RENAME TO MSP;
    INSERT INTO MSP VALUES ('E9', NULL, 'C2', '2020-01-01', 0, 30, '', 0, 0, NULL, NULL, 100, 0, 'J');
    INSERT INTO MSP VALUES ('E1234567890123456789X', 'P9', 'C2', '2020-01-01', 0, 30, '', 0, 0, NULL, NULL, 100, 0, 'J');
  )sql");
  const Outcome run = f.tarvos(liquidate_args(f.db, "2021-01", "M", {"--trace", "trace.txt"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("employee 'E9' loan '': MSP.N_PRESTAMO is NULL: the loan has no loan number"));
  EXPECT_THAT(run.err,
              HasSubstr("employee 'E1234567890123456789X' loan 'P9': MSP.EMPLEADO 'E1234567890123456789X' is 21 "
                        "bytes long, the field holds 20"));
  EXPECT_EQ(p.tab_n(), f.rows_before);
}

TEST(LiquidationRefusals, SkipInvalidLiquidatesTheRestAndListsTheSkipped) {
  LiquidatedPayroll f;
  Payroll p(f.file(f.db));
  add_bad_loans(p);
  // Rows a bad loan had from an earlier run go: the loan is not liquidated.
  p.exec("INSERT INTO TAB_N VALUES ('2021-01', 'M', 'E9', 'X1', 1, 'K02', 100)");

  const Outcome run = f.tarvos(liquidate_args(f.db, "2021-01", "M", {"--trace", "trace.txt", "--skip-invalid"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("skipping " + std::to_string(std::size(bad_loans)) + " of"));
  for (std::size_t n = 1; n <= std::size(bad_loans); ++n)
    EXPECT_FALSE(line_of(run.err, "X" + std::to_string(n)).empty()) << run.err;
  EXPECT_THAT(run.err, HasSubstr(std::to_string(std::size(bad_loans)) + " loans skipped"));
  EXPECT_EQ(p.tab_n(), f.rows_before);
}

// A database the liquidation cannot use: one line naming what is wrong, exit
// status 1, and the database as it was.
TEST(LiquidationRefusals, UnusableDatabaseGetsOneLineAndStaysUnchanged) {
  struct Case {
    const char* what;
    const char* sql;
    Args args;  // after DB
    const char* message;
  };
  const Args january = {"--period", "2021-01", "--payroll-type", "M"};
  const Case cases[] = {
      {"a missing table", "DROP TABLE BALANCES", january, "the payroll database payroll.db has no table BALANCES"},
      {"a missing column", "ALTER TABLE MSP DROP COLUMN TP_DIAS", january,
       "the table MSP of payroll.db has no column TP_DIAS"},
      {"an unknown period",
       "",
       {"--period", "2021-13", "--payroll-type", "M"},
       "the payroll period '2021-13' is not in CPR"},
      {"an unknown payroll type",
       "",
       {"--period", "2021-01", "--payroll-type", "Q"},
       "the payroll type 'Q' is not in TNM"},
      {"a period whose end is not a date", "UPDATE CPR SET F_FIN = '2021-01-32'", january,
       "the payroll period '2021-01' cannot be used: CPR.F_FIN '2021-01-32' is not a calendar date YYYY-MM-DD "
       "from 1801-01-01 to 9999-12-31"},
      {"a payroll type with text for a number", "UPDATE TNM SET DIV_ADIC = 'thirty'", january,
       "the payroll type 'M' cannot be used: TNM.DIV_ADIC: holds the text 'thirty', not a number"},
      {"an employee with no loans",
       "",
       {"--period", "2021-01", "--payroll-type", "M", "--employee", "E7"},
       "MSP holds no loan of the employee 'E7'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LiquidatedPayroll f;
    std::vector<std::string> before;
    {
      Payroll p(f.file(f.db));
      if (*c.sql) p.exec(c.sql);
      before = p.everything();
    }
    Args args = {"liquidate", f.db};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = f.tarvos(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string("tarvos: ") + c.message + "\n");
    Payroll p(f.file(f.db));
    EXPECT_EQ(p.everything(), before);
  }
}

// The names in a folder but the command's .out and .err, in order.
std::vector<std::string> listing_of(const PayrollFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    if (entry.path().filename() != ".out" && entry.path().filename() != ".err")
      names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The small payroll as another program made it: the file in the
// rollback-journal mode, without the index of the balance look-ups.
void make_foreign_payroll(const PayrollFolder& f, const char* sql) {
  ASSERT_EQ(f.tarvos({"init", "payroll.db"}).status, 0);
  Payroll p(f.file("payroll.db"));
  fill_small_payroll(p);
  p.exec("PRAGMA journal_mode = DELETE; DROP INDEX BALANCES_LOOKUP; DROP INDEX SETTINGS_LOOKUP");
  p.exec(sql);
  ASSERT_EQ(p.rows("PRAGMA journal_mode"), std::vector<std::string>{"delete"});
}

// A run refused before it computes leaves a foreign payroll's file byte for
// byte as it was, and nothing beside it (no -wal, -shm or -journal); only a
// run that goes ahead puts the file in WAL mode and makes the index.
TEST(LiquidationRefusals, RefusedRunLeavesAForeignPayrollFileByteForByte) {
  struct Case {
    const char* what;
    const char* sql;      // what makes the run fail
    Args args;            // after DB
    std::string message;  // the first lines of the message
  };
  const Args january = {"--period", "2021-01", "--payroll-type", "M", "--threads", "3"};
  const auto with = [&](const Args& more) {
    Args args = january;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const std::string nothing_written = "cannot be liquidated; nothing was written:\n";
  const Case cases[] = {
      {"an unknown period",
       "",
       {"--period", "2021-13", "--payroll-type", "M"},
       "tarvos: the payroll period '2021-13' is not in CPR\n"},
      {"an unknown payroll type",
       "",
       {"--period", "2021-01", "--payroll-type", "Q"},
       "tarvos: the payroll type 'Q' is not in TNM\n"},
      {"a period whose end is not a date", "UPDATE CPR SET F_FIN = '2021-01-32'", january,
       "tarvos: the payroll period '2021-01' cannot be used: CPR.F_FIN '2021-01-32' is not a calendar date "
       "YYYY-MM-DD from 1801-01-01 to 9999-12-31\n"},
      {"a payroll type with text for a number", "UPDATE TNM SET DIV_ADIC = 'thirty'", january,
       "tarvos: the payroll type 'M' cannot be used: TNM.DIV_ADIC: holds the text 'thirty', not a number\n"},
      {"a bad loan", "UPDATE MSP SET CUOTA = 'abc' WHERE N_PRESTAMO = 'P2'", january,
       "tarvos: 1 of 5 loans " + nothing_written +
           "  employee 'E1' loan 'P2': MSP.CUOTA: holds the text 'abc', not a number\n"},
      {"a loan MSP holds twice",
       "INSERT INTO MSP SELECT 'E2 ', N_PRESTAMO, CMP_ID, F_INICIO, VLR_BASE, AMORTIZACION, PAG_INTERES, I, PER_I, "
       "F_ULT_DSCTO, F_ULT_INT, CUOTA, PRC_ADIC, TP_DIAS FROM MSP WHERE N_PRESTAMO = 'P3'",
       january, "tarvos: 2 of 6 loans " + nothing_written + "  employee 'E2' loan 'P3': MSP holds this loan 2 times"},
      {"a balance that is not a number", "UPDATE BALANCES SET BALANCE = 'lots' WHERE N_PRESTAMO = 'P4'", january,
       "tarvos: 1 of 5 loans " + nothing_written + "  employee 'E2' loan 'P4': "},
      {"a ledger reference too long", "UPDATE LIB SET REF = 'REFERENCE-OF-25-CHARACTER' WHERE REF = 'R1'", january,
       "tarvos: 1 of 5 loans " + nothing_written + "  employee 'E1' loan 'P1': "},
      {"an employee with no loans", "", with({"--employee", "E7"}), "tarvos: MSP holds no loan of the employee 'E7'\n"},
      {"a CSV in a missing folder", "", with({"--csv", "missing/rows.csv"}),
       "tarvos: cannot write the CSV file missing/rows.csv: the folder missing does not exist\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PayrollFolder f;
    make_foreign_payroll(f, c.sql);
    const std::string bytes = read_file(f.file("payroll.db"));
    const std::vector<std::string> listing = listing_of(f);
    ASSERT_EQ(listing, std::vector<std::string>{"payroll.db"});
    Args args = {"liquidate", "payroll.db", "--trace", "trace.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = f.tarvos(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.substr(0, c.message.size()), c.message);
    EXPECT_TRUE(read_file(f.file("payroll.db")) == bytes) << "the file's bytes changed";
    EXPECT_EQ(listing_of(f), listing);
  }

  PayrollFolder f;
  make_foreign_payroll(f, "");
  const Outcome run = f.tarvos({"liquidate", "payroll.db", "--trace", "trace.txt", "--period", "2021-01",
                                "--payroll-type", "M", "--threads", "3"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("made an index on BALANCES (BALANCES_LOOKUP)"));
  Payroll p(f.file("payroll.db"));
  EXPECT_EQ(p.rows("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(p.rows("SELECT name FROM sqlite_schema WHERE name = 'BALANCES_LOOKUP'"),
            std::vector<std::string>{"BALANCES_LOOKUP"});
}

// On a foreign payroll the trial checks the loans before the run changes
// the file; with --skip-invalid it lets the run go ahead, and the run proper
// lists the loan it skips, once, and leaves it without rows, its earlier
// ones included.
TEST(LiquidationRefusals, SkipInvalidOnAForeignPayrollListsTheSkippedLoanOnce) {
  PayrollFolder f;
  make_foreign_payroll(f,
                       "UPDATE MSP SET CUOTA = 'abc' WHERE N_PRESTAMO = 'P2';"
                       "INSERT INTO TAB_N VALUES ('2021-01', 'M', 'E1', 'P2', 1, 'K02', 100)");
  const Outcome run = f.tarvos({"liquidate", "payroll.db", "--trace", "trace.txt", "--period", "2021-01",
                                "--payroll-type", "M", "--threads", "3", "--skip-invalid"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string listing =
      "tarvos: skipping 1 of 5 loans that cannot be liquidated (they get no rows):\n"
      "  employee 'E1' loan 'P2': MSP.CUOTA: holds the text 'abc', not a number\n";
  EXPECT_THAT(run.err, HasSubstr(listing));
  EXPECT_EQ(run.err.find(listing), run.err.rfind(listing)) << run.err;
  EXPECT_THAT(run.err, HasSubstr("1 loan skipped"));
  Payroll p(f.file("payroll.db"));
  EXPECT_EQ(p.rows("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(p.rows("SELECT COUNT(*) FROM TAB_N WHERE N_PRESTAMO = 'P2'"), std::vector<std::string>{"0"});
  EXPECT_EQ(p.rows("SELECT COUNT(DISTINCT N_PRESTAMO) FROM TAB_N"), std::vector<std::string>{"4"});
}

TEST(LiquidationRefusals, MissingFileIsNotCreatedAndOtherFilesAreNotTouched) {
  PayrollFolder f;
  Outcome run = f.tarvos(liquidate_args("absent.db", "2021-01", "M"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tarvos: the database file absent.db does not exist\n");
  EXPECT_FALSE(file_exists(f.file("absent.db")));

  const std::string text = "EMPLEADO,N_PRESTAMO\nE1,P1\n";
  {
    std::FILE* out = std::fopen(f.file("rows.csv").c_str(), "w");
    std::fputs(text.c_str(), out);
    std::fclose(out);
  }
  for (const Args& command :
       {liquidate_args("rows.csv", "2021-01", "M"), Args{"init", "rows.csv"}, Args{"init", "--demo", "rows.csv"}}) {
    run = f.tarvos(command);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tarvos: rows.csv is not a SQLite database\n");
    EXPECT_EQ(read_file(f.file("rows.csv")), text);
  }
}

// The ledger table gone: every ledger query is rejected.  By default the
// liquidation stops at the first loan with the message and the statement;
// --on-ledger-error continue goes on and reports each distinct message once
// at the end, with the number of loans and the first of them.
TEST(LiquidationRefusals, RejectedLedgerQueryStopsUnlessToldToGoOn) {
  LiquidatedPayroll f;
  Payroll p(f.file(f.db));
  p.exec("DROP TABLE LIB");

  Outcome run = f.tarvos(liquidate_args(f.db, "2021-01", "M", {"--trace", "trace.txt"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("tarvos: employee 'E1' loan 'P1': the ledger query was rejected: no such table: LIB"));
  EXPECT_THAT(run.err, HasSubstr("statement: Select * from LIB  WHERE  LIB.EMPLEADO = 'E1' AND  LIB.N_PRESTAMO = 'P1' "
                                 "ORDER BY LIB.FECHA"));
  EXPECT_THAT(run.err, HasSubstr("nothing was written"));
  EXPECT_THAT(run.err, Not(HasSubstr("'P2'"))) << "only the first loan is reported: " << run.err;
  EXPECT_EQ(p.tab_n(), f.rows_before);

  run = f.tarvos(liquidate_args(f.db, "2021-01", "M",
                                {"--trace", "trace.txt", "--on-ledger-error", "continue", "--threads", "3"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err,
              HasSubstr("tarvos: the ledger query was rejected and the run went on for 5 loans: no such table: LIB "
                        "(employee 'E1' loan 'P1', employee 'E1' loan 'P2', employee 'E2' loan 'P3', and 2 more)\n"
                        "  statement of the first: Select * from LIB  WHERE  LIB.EMPLEADO = 'E1' AND  "
                        "LIB.N_PRESTAMO = 'P1' ORDER BY LIB.FECHA\n"));
  EXPECT_THAT(run.err, Not(HasSubstr("'P4'"))) << "one line for all the loans: " << run.err;
  // Without the ledger, loan P1's recorded payments no longer limit its installment.
  EXPECT_NE(p.tab_n(), f.rows_before);

  // A run that goes on past the rejected statements but then writes nothing
  // (a deduction that is no finite amount) still reports them.
  const std::vector<std::string> written = p.tab_n();
  p.exec("UPDATE MSP SET I = 1e308");
  run = f.tarvos(liquidate_args(f.db, "2021-01", "M", {"--trace", "trace.txt", "--on-ledger-error", "continue"}));
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_THAT(run.err,
              HasSubstr("tarvos: the ledger query was rejected and the run went on for 5 loans: no such table: LIB"));
  EXPECT_THAT(run.err, HasSubstr("not being finite amounts; nothing was written"));
  EXPECT_EQ(p.tab_n(), written);
}

// At a terminal the officer is asked, and sees a progress bar.  The command
// runs under script(1), which gives it a terminal fed with the answer.
// `before` runs in the terminal first (stty, say).
Outcome at_terminal(const PayrollFolder& f, const std::string& answer, const std::string& args,
                    const std::string& before = "") {
  const std::string command = "cd " + f.path() + " && printf '" + answer + "' | script -qefc '" + before +
                              std::string(TARVOS_BUILD_DIR) + "/tarvos " + args + "' /dev/null 2>&1";
  Outcome outcome;
  FILE* p = popen(command.c_str(), "r");
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) outcome.out.append(buffer, n);
  const int status = pclose(p);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

TEST(LiquidationRefusals, AtATerminalTheOfficerDecidesAboutARejectedLedgerQuery) {
  const std::string args = "liquidate payroll.db --period 2021-01 --payroll-type M --trace trace.txt --threads 3";
  const std::string question =
      "Stop the liquidation (nothing is written), or go on? [s]top / [g]o on / go on for [a]ll: ";
  {
    LiquidatedPayroll f;
    Payroll p(f.file(f.db));
    p.exec("DROP TABLE LIB");
    const Outcome stop = at_terminal(f, "s\\n", args);
    EXPECT_EQ(stop.status, 1) << stop.out;
    EXPECT_THAT(stop.out, HasSubstr("the ledger query was rejected:"));
    EXPECT_THAT(stop.out, HasSubstr(question));
    EXPECT_EQ(p.tab_n(), f.rows_before);
  }
  {
    LiquidatedPayroll f;
    Payroll p(f.file(f.db));
    p.exec("DROP TABLE LIB");
    // "all": asked once, then every other loan goes on without a question.
    const Outcome all = at_terminal(f, "a\\n", args);
    EXPECT_EQ(all.status, 0) << all.out;
    std::size_t questions = 0;
    for (std::size_t at = 0; (at = all.out.find(question, at)) != std::string::npos; at += question.size()) ++questions;
    EXPECT_EQ(questions, 1u) << all.out;
    EXPECT_THAT(all.out, HasSubstr("5/5 loans")) << "the progress bar: " << all.out;
    EXPECT_THAT(all.out, HasSubstr("for 5 loans: no such table: LIB"));
    EXPECT_NE(p.tab_n(), f.rows_before);
  }
}

// The rejected statement holds the loan's codes: an override among them is
// shown escaped wherever the officer reads the statement (the stop, the
// report of a run that went on, the question at a terminal).
TEST(LiquidationRefusals, RejectedLedgerStatementShowsAnOverrideEscaped) {
  LiquidatedPayroll f;
  Payroll p(f.file(f.db));
  p.exec("DROP TABLE LIB");
  p.exec(
      "UPDATE MSP SET EMPLEADO = 'E\xe2\x80\xae"
      "1' WHERE EMPLEADO = 'E1'");
  const std::string shown = "LIB.EMPLEADO = 'E\\xe2\\x80\\xae1'";
  const std::string raw = "\xe2\x80\xae";

  const std::string employee =
      "E\xe2\x80\xae"
      "1";
  Outcome run = f.tarvos(liquidate_args(f.db, "2021-01", "M", {"--trace", "trace.txt", "--employee", employee}));
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("statement: Select * from LIB  WHERE  " + shown));
  EXPECT_THAT(run.err, Not(HasSubstr(raw)));

  run = f.tarvos(liquidate_args(f.db, "2021-01", "M",
                                {"--trace", "trace.txt", "--employee", employee, "--on-ledger-error", "continue"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("statement of the first: Select * from LIB  WHERE  " + shown));
  EXPECT_THAT(run.err, Not(HasSubstr(raw)));

  const Outcome asked =
      at_terminal(f, "s\\n", "liquidate payroll.db --period 2021-01 --payroll-type M --employee " + employee);
  EXPECT_EQ(asked.status, 1) << asked.out;
  EXPECT_THAT(asked.out, HasSubstr(shown));
  EXPECT_THAT(asked.out, Not(HasSubstr(raw)));
}

// On a narrow terminal every redraw of the progress bar stays within the
// width (a longer line would wrap and scroll at every redraw), and says how
// long is left.
TEST(LiquidationRefusals, ProgressBarFitsANarrowTerminal) {
  LiquidatedPayroll f;
  for (int columns : {40, 20}) {
    const Outcome run = at_terminal(f, "", "liquidate payroll.db --period 2021-01 --payroll-type M --trace t.txt",
                                    "stty cols " + std::to_string(columns) + "; ");
    ASSERT_EQ(run.status, 0) << run.out;
    std::size_t redraws = 0;
    for (std::size_t start = 0, end; start < run.out.size(); start = end + 1) {
      end = std::min(run.out.find('\r', start), run.out.find('\n', start));
      if (end == std::string::npos) end = run.out.size();
      std::string line = run.out.substr(start, end - start);
      if (const auto clear = line.find("\033[K"); clear != std::string::npos) line.erase(clear);
      if (line.find("5/5 loans") == std::string::npos) continue;
      ++redraws;
      EXPECT_LT(line.size(), static_cast<std::size_t>(columns)) << line;
      if (columns == 40) {
        EXPECT_THAT(line, HasSubstr(" left"));
      }
    }
    EXPECT_GT(redraws, 0u) << run.out;
  }
}

// A look-up the database cannot answer ends the run at that loan.
TEST(LiquidationRefusals, LookupTheDatabaseCannotAnswerStopsTheRun) {
  LiquidatedPayroll f;
  Payroll p(f.file(f.db));
  p.exec("UPDATE SETTINGS SET VALUE = x'01' WHERE NAME = 'Msp:DEBUG'");
  const Outcome run = f.tarvos(liquidate_args(f.db, "2021-01", "M", {"--trace", "trace.txt", "--threads", "4"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err,
              HasSubstr("tarvos: employee 'E1' loan 'P1': the payroll database could not answer: SETTINGS.VALUE"));
  EXPECT_EQ(p.tab_n(), f.rows_before);
}

TEST(LiquidationRefusals, InitDemoFillsOnlyAnEmptyDatabase) {
  LiquidatedPayroll f;
  std::vector<std::string> before;
  {
    Payroll p(f.file(f.db));
    before = p.everything();
  }
  const Outcome run = f.tarvos({"init", "--demo", f.db});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(
      run.err,
      "tarvos: payroll.db already holds a payroll (the table MSP has rows); --demo fills only an empty database\n");
  // A plain init on a payroll adds what is missing and keeps every row.
  EXPECT_EQ(f.tarvos({"init", f.db}).status, 0);
  Payroll p(f.file(f.db));
  EXPECT_EQ(p.everything(), before);

  // The sample payroll is the same every time.
  ASSERT_EQ(f.tarvos({"init", "--demo", "one.db"}).status, 0);
  ASSERT_EQ(f.tarvos({"init", "--demo", "two.db"}).status, 0);
  Payroll one(f.file("one.db")), two(f.file("two.db"));
  EXPECT_EQ(one.everything(), two.everything());
  EXPECT_GT(one.rows("SELECT * FROM MSP").size(), 200u);
}

}  // namespace
}  // namespace payroll_test
