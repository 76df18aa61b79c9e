// Values the liquidation reads that are not what their columns promise, and
// command lines it cannot run: each is refused with a reason that names the
// value, or has a defined meaning; none crashes or writes half a result.
// (The reasons of the loan listing itself are in liquidation_refusals_test.cpp.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fault_fixture.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;

const Args january = liquidate_args("payroll.db", "2021-01", "M", {"--trace", "trace.txt"});

// The small payroll with `sql` run on it.
struct SmallPayroll : PayrollFolder {
  explicit SmallPayroll(const std::string& sql) {
    EXPECT_EQ(tarvos({"init", "payroll.db"}).status, 0);
    Payroll p(file("payroll.db"));
    fill_small_payroll(p);
    if (!sql.empty()) p.exec(sql);
  }
};

TEST(BadValues, ValueThatCannotBeReadIsRefusedByName) {
  const std::pair<const char*, const char*> cases[] = {
      {"UPDATE MSP SET AMORTIZACION = 1e12 WHERE N_PRESTAMO = 'P2'",
       "employee 'E1' loan 'P2': MSP.AMORTIZACION 1000000000000 is out of the int32 range"},
      {"UPDATE MSP SET I = x'00ff' WHERE N_PRESTAMO = 'P3'",
       "employee 'E2' loan 'P3': MSP.I: holds binary data, not a number"},
      {"UPDATE MSP SET F_INICIO = 'yesterday' WHERE N_PRESTAMO = 'P1'",
       "employee 'E1' loan 'P1': MSP.F_INICIO 'yesterday' is not a calendar date"},
      {"UPDATE MSP SET F_ULT_DSCTO = '2021-02-29' WHERE N_PRESTAMO = 'P4'",
       "employee 'E2' loan 'P4': MSP.F_ULT_DSCTO '2021-02-29' is not a calendar date"},
      {"UPDATE MSP SET CUOTA = 1e308 * 10 WHERE N_PRESTAMO = 'P5'",
       "employee 'E3' loan 'P5': MSP.CUOTA is not a finite number"},
      {"UPDATE CPR SET F_INI = 'yesterday'",
       "the payroll period '2021-01' cannot be used: CPR.F_INI 'yesterday' is not a calendar date"},
      {"UPDATE TNM SET FAC_ADIC = x'01'", "the payroll type 'M' cannot be used: TNM.FAC_ADIC: holds binary data"},
  };
  for (const auto& [sql, reason] : cases) {
    SCOPED_TRACE(sql);
    SmallPayroll f(sql);
    const Outcome run = f.tarvos(january);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr(reason));
    EXPECT_TRUE(Payroll(f.file("payroll.db")).tab_n().empty());
  }
}

// A loan held twice is found among the loans of the run's scope, its copies
// wherever they stand: --employee names the code exactly as stored, and the
// copies of one employee land in one shard.
TEST(BadValues, LoanHeldTwiceIsFoundWithinTheRunsScope) {
  const std::string copy =
      "INSERT INTO MSP SELECT 'E2 ', N_PRESTAMO, CMP_ID, F_INICIO, VLR_BASE, AMORTIZACION, "
      "PAG_INTERES, I, PER_I, F_ULT_DSCTO, F_ULT_INT, CUOTA, PRC_ADIC, TP_DIAS FROM MSP "
      "WHERE N_PRESTAMO = 'P3'";
  const std::string listed = "employee 'E2' loan 'P3': MSP holds this loan 2 times";
  const std::string copy_listed = "employee 'E2 ' loan 'P3': MSP holds this loan 2 times";
  struct Case {
    Args more;
    int status;
    std::vector<std::string> lines;  // the first says how many loans were read and how many are bad
  };
  const Case cases[] = {
      {{"--employee", "E1"}, 0, {}},
      {{"--employee", "E2"}, 1, {"1 of 2 loans cannot", listed}},
      {{"--employee", "E2 "}, 1, {"1 of 1 loan cannot", copy_listed}},
      // E2 (with or without the blank) is in shard 1 of 2, E1 and E3 in shard 2.
      {{"--shard", "1/2"}, 1, {"2 of 3 loans cannot", listed, copy_listed}},
      {{"--shard", "2/2"}, 0, {}},
      {{"--threads", "2"}, 1, {"2 of 6 loans cannot", listed, copy_listed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.more.back());
    SmallPayroll f(copy);
    Args args = january;
    args.insert(args.end(), c.more.begin(), c.more.end());
    const Outcome run = f.tarvos(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    for (const std::string& line : c.lines) EXPECT_THAT(run.err, HasSubstr(line));
  }
}

// A value stored another way than the column's own gives the rows and trace
// of the value it stands for.
TEST(BadValues, LooseValueMeansWhatItStandsFor) {
  struct Case {
    const char* what;
    const char* stored;
    const char* meant;
  };
  const Case cases[] = {
      {"NULL where an amount belongs", "UPDATE MSP SET CUOTA = NULL WHERE N_PRESTAMO = 'P1'",
       "UPDATE MSP SET CUOTA = 0 WHERE N_PRESTAMO = 'P1'"},
      {"NULL where a date belongs", "UPDATE MSP SET F_ULT_INT = NULL WHERE N_PRESTAMO = 'P3'",
       "UPDATE MSP SET F_ULT_INT = '' WHERE N_PRESTAMO = 'P3'"},
      {"NULL in the payroll type", "UPDATE TNM SET DIAS_MAX = NULL", "UPDATE TNM SET DIAS_MAX = 0"},
      {"NULL as a balance", "UPDATE BALANCES SET BALANCE = NULL WHERE N_PRESTAMO = 'P2'",
       "DELETE FROM BALANCES WHERE N_PRESTAMO = 'P2'"},
      {"a number as a setting's text", "UPDATE SETTINGS SET VALUE = 12 WHERE NAME = 'Msp:DEBUG'",
       "UPDATE SETTINGS SET VALUE = '12' WHERE NAME = 'Msp:DEBUG'"},
      {"digits as text in a number column", "UPDATE MSP SET VLR_BASE = '100000', PER_I = '15' WHERE N_PRESTAMO = 'P1'",
       ""},
      // The ledger's date only orders its rows, and the order does not change
      // their sum: any value there leaves the result as it is.
      {"a date that is no date in the ledger", "UPDATE LIB SET FECHA = 'yesterday' WHERE REF = 'R1'", ""},
      {"a day past the month's end in the ledger", "UPDATE LIB SET FECHA = '2021-02-30' WHERE REF = 'R2'", ""},
      {"binary data as a ledger date", "UPDATE LIB SET FECHA = x'00' WHERE REF = ''", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SmallPayroll stored(c.stored);
    SmallPayroll meant(c.meant);
    const Outcome stored_run = stored.tarvos(january);
    const Outcome meant_run = meant.tarvos(january);
    ASSERT_EQ(stored_run.status, 0) << stored_run.err;
    ASSERT_EQ(meant_run.status, 0) << meant_run.err;
    EXPECT_EQ(Payroll(stored.file("payroll.db")).tab_n(), Payroll(meant.file("payroll.db")).tab_n());
    EXPECT_EQ(read_file(stored.file("trace.txt")), read_file(meant.file("trace.txt")));
  }
}

// Command lines that cannot run: exit status 2, CLI's reason naming the
// option, and the database untouched.
TEST(BadValues, CommandLineThatCannotRunNamesTheOption) {
  const std::pair<Args, const char*> cases[] = {
      {{"--threads", "0"}, "--threads: Value 0 not in range 1 to 1024"},
      {{"--threads", "-1"}, "--threads: Value -1 not in range 1 to 1024"},
      {{"--threads", "abc"}, "--threads: 'abc' is not a number"},
      {{"--threads", "99999999999"}, "--threads: Value 99999999999 not in range 1 to 1024"},
      {{"--bogus"}, "The following argument was not expected: --bogus"},
      {{"--on-ledger-error", "maybe"}, "--on-ledger-error: maybe not in {stop,continue}"},
      {{"--csv"}, "--csv: 1 required TEXT missing"},
  };
  SmallPayroll f("");
  const std::vector<std::string> before = Payroll(f.file("payroll.db")).everything();
  for (const auto& [more, reason] : cases) {
    SCOPED_TRACE(more.front());
    Args args = january;
    args.insert(args.end(), more.begin(), more.end());
    const Outcome run = f.tarvos(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr(reason));
  }
  const std::pair<Args, const char*> incomplete[] = {
      {{"liquidate", "payroll.db", "--payroll-type", "M"}, "--period is required"},
      {{"liquidate", "payroll.db", "--period", "2021-01"}, "--payroll-type is required"},
      {{"liquidate", "--period", "2021-01", "--payroll-type", "M"}, "DB is required"},
  };
  for (const auto& [args, reason] : incomplete) {
    SCOPED_TRACE(reason);
    const Outcome run = f.tarvos(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr(reason));
  }
  EXPECT_EQ(Payroll(f.file("payroll.db")).everything(), before);
  EXPECT_FALSE(file_exists(f.file("trace.txt")));
}

}  // namespace
}  // namespace payroll_test
