// Payroll data that another program may leave and that the run must not pay
// from: a loan held twice, amounts that are not finite, codes holding control
// bytes, a period that ends before it starts, values of megabytes.  Each
// case runs on both engines: the bad loans are listed by code with the
// reason and nothing is written; with --skip-invalid exactly those loans get
// no rows and every other loan gets the rows of the sound payroll.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "postgres_payroll.h"
#include "printed_name.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;

// A copy of loan P2 of E1 under other codes, in both engines' SQL.
std::string copy_of_p2(const std::string& employee, const std::string& loan) {
  return "INSERT INTO MSP SELECT " + employee + ", " + loan +
         ", CMP_ID, F_INICIO, VLR_BASE, AMORTIZACION, PAG_INTERES, I, PER_I, F_ULT_DSCTO, F_ULT_INT, CUOTA, "
         "PRC_ADIC, TP_DIAS FROM MSP WHERE EMPLEADO = 'E1' AND N_PRESTAMO = 'P2'";
}

struct BadData {
  const char* what;
  std::string sqlite_sql;            // empty: the case is PostgreSQL's alone (SQLite keeps no NaN)
  std::string postgres_sql;          // empty: the same as on SQLite
  bool keyless = false;              // MSP without its key, as another program may make it
  std::vector<std::string> listed;   // lines of the listing of bad loans
  std::vector<std::string> skipped;  // "EMPLEADO|N_PRESTAMO" of the sound payroll's loans that get no rows
};

const std::string duplicate = ": MSP holds this loan 2 times";
const std::string pay_c1 = "employee 'E1' loan 'P1': ";

const BadData bad_data[] = {
    {"the same loan twice in a table without the key",
     "INSERT INTO MSP SELECT * FROM MSP WHERE N_PRESTAMO = 'P2'",
     "",
     true,
     {"employee 'E1' loan 'P2'" + duplicate},
     {"E1|P2"}},
    {"loan numbers that differ in trailing blanks",
     copy_of_p2("'E1'", "'P2 '"),
     "",
     false,
     {"employee 'E1' loan 'P2'" + duplicate, "employee 'E1' loan 'P2 '" + duplicate},
     {"E1|P2", "E1|P2 "}},
    {"employee codes that differ in trailing blanks",
     copy_of_p2("'E1  '", "'P2'"),
     "",
     false,
     {"employee 'E1' loan 'P2'" + duplicate, "employee 'E1  ' loan 'P2'" + duplicate},
     {"E1|P2", "E1  |P2"}},
    // The balance look-up ignores case, so these would share one balance;
    // the copies also lie far apart in the loans' order (lower case last).
    {"codes that differ in letter case, far apart",
     copy_of_p2("'e1'", "'p2'"),
     "",
     false,
     {"employee 'E1' loan 'P2'" + duplicate, "employee 'e1' loan 'p2'" + duplicate},
     {"E1|P2", "e1|p2"}},
    {"three copies, all skipped",
     copy_of_p2("'E1 '", "'P2'") + "; " + copy_of_p2("'E1'", "'P2   '"),
     "",
     false,
     {"employee 'E1' loan 'P2': MSP holds this loan 3 times", "employee 'E1 ' loan 'P2': MSP holds this loan 3",
      "employee 'E1' loan 'P2   ': MSP holds this loan 3"},
     {"E1|P2", "E1 |P2", "E1|P2   "}},
    {"an interest that comes to infinity",
     "UPDATE MSP SET I = 1e308 WHERE N_PRESTAMO = 'P1'",
     "",
     false,
     {pay_c1 + "the deduction of the concept 'I01' is infinite, not a finite amount"},
     {"E1|P1"}},
    {"an infinite rate",
     "UPDATE MSP SET I = 9e999 WHERE N_PRESTAMO = 'P1'",
     "UPDATE MSP SET I = 'Infinity' WHERE N_PRESTAMO = 'P1'",
     false,
     {pay_c1 + "MSP.I is not a finite number"},
     {"E1|P1"}},
    {"NaN as a base amount",
     "",
     "UPDATE MSP SET VLR_BASE = 'NaN' WHERE N_PRESTAMO = 'P1'",
     false,
     {pay_c1 + "MSP.VLR_BASE: holds NaN, not a number"},
     {"E1|P1"}},
    {"an infinite excluded amount of a concept set",
     "UPDATE CMP SET VLR_I_EXC = -9e999 WHERE ID = 'C2'",
     "UPDATE CMP SET VLR_I_EXC = '-Infinity' WHERE ID = 'C2'",
     false,
     {"employee 'E1' loan 'P2': CMP.VLR_I_EXC is not a finite number",
      "employee 'E2' loan 'P4': CMP.VLR_I_EXC is not a finite number"},
     {"E1|P2", "E2|P4"}},
    {"an infinite balance",
     "UPDATE BALANCES SET BALANCE = 9e999 WHERE N_PRESTAMO = 'P3'",
     "UPDATE BALANCES SET BALANCE = 'Infinity' WHERE N_PRESTAMO = 'P3'",
     false,
     {"employee 'E2' loan 'P3': the balance of the loan under the concept 'K01': BALANCES.BALANCE is not a finite"},
     {"E2|P3"}},
    {"NaN as a balance",
     "",
     "UPDATE BALANCES SET BALANCE = 'NaN' WHERE N_PRESTAMO = 'P3'",
     false,
     {"employee 'E2' loan 'P3': the balance of the loan under the concept 'K01': BALANCES.BALANCE: holds NaN"},
     {"E2|P3"}},
    {"an infinite ledger amount",
     "UPDATE LIB SET VALOR = -9e999 WHERE REF = 'R1'",
     "UPDATE LIB SET VALOR = '-Infinity' WHERE REF = 'R1'",
     false,
     {pay_c1 + "a ledger row of the loan: LIB.VALOR is not a finite number"},
     {"E1|P1"}},
    {"NaN as a ledger discount",
     "",
     "UPDATE LIB SET VLR_DESC = 'NaN' WHERE REF = 'R2'",
     false,
     {pay_c1 + "a ledger row of the loan: LIB.VLR_DESC: holds NaN"},
     {"E1|P1"}},
    {"a line feed in an employee code",
     "UPDATE MSP SET EMPLEADO = 'E' || char(10) || '1' WHERE N_PRESTAMO = 'P1'",
     "UPDATE MSP SET EMPLEADO = 'E' || chr(10) || '1' WHERE N_PRESTAMO = 'P1'",
     false,
     {"employee 'E\\x0a1' loan 'P1': MSP.EMPLEADO 'E\\x0a1' holds the control character \\x0a"},
     {"E1|P1"}},
    {"a carriage return ending a loan number",
     "UPDATE MSP SET N_PRESTAMO = 'P2' || char(13) WHERE N_PRESTAMO = 'P2'",
     "UPDATE MSP SET N_PRESTAMO = 'P2' || chr(13) WHERE N_PRESTAMO = 'P2'",
     false,
     {"employee 'E1' loan 'P2\\x0d': MSP.N_PRESTAMO 'P2\\x0d' holds the control character \\x0d"},
     {"E1|P2"}},
    {"0x01 in a capital concept",
     "UPDATE CMP SET CPTO_K = 'K' || char(1) WHERE ID = 'C2'",
     "UPDATE CMP SET CPTO_K = 'K' || chr(1) WHERE ID = 'C2'",
     false,
     {"employee 'E1' loan 'P2': CMP.CPTO_K 'K\\x01' holds the control character \\x01",
      "employee 'E2' loan 'P4': CMP.CPTO_K 'K\\x01' holds the control character \\x01"},
     {"E1|P2", "E2|P4"}},
    {"DEL in an interest mode",
     "UPDATE MSP SET PAG_INTERES = char(127) WHERE N_PRESTAMO = 'P3'",
     "UPDATE MSP SET PAG_INTERES = chr(127) WHERE N_PRESTAMO = 'P3'",
     false,
     {"employee 'E2' loan 'P3': MSP.PAG_INTERES '\\x7f' holds the control character \\x7f"},
     {"E2|P3"}},
    // A tab splits no line, but shows as a blank in the trace and the
    // listing, and the trace's items are separated by blanks.
    {"a tab in an interest concept",
     "UPDATE CMP SET CPTO_I = 'I' || char(9) || '1' WHERE ID = 'C1'",
     "UPDATE CMP SET CPTO_I = 'I' || chr(9) || '1' WHERE ID = 'C1'",
     false,
     {pay_c1 + "CMP.CPTO_I 'I\\x091' holds the control character \\x09"},
     {"E1|P1", "E2|P3", "E3|P5"}},
    {"a form feed in an additional-charge concept",
     "UPDATE CMP SET CPTO_ADIC = char(12) WHERE ID = 'C1'",
     "UPDATE CMP SET CPTO_ADIC = chr(12) WHERE ID = 'C1'",
     false,
     {"employee 'E3' loan 'P5': CMP.CPTO_ADIC '\\x0c' holds the control character \\x0c"},
     {"E1|P1", "E2|P3", "E3|P5"}},
    {"a line feed in a setting the trace shows",
     "INSERT INTO SETTINGS VALUES ('K02', 'Msp:VerificaPag', 'S' || char(10) || 'X')",
     "INSERT INTO SETTINGS VALUES ('K02', 'Msp:VerificaPag', 'S' || chr(10) || 'X')",
     false,
     {"employee 'E2' loan 'P4': the setting 'Msp:VerificaPag' of the concept 'K02': SETTINGS.VALUE 'S\\x0aX' holds "
      "the control character \\x0a"},
     {"E1|P2", "E2|P4"}},
    {"a carriage return in the interest method, its keys in another spelling",
     "INSERT INTO SETTINGS VALUES ('i01 ', 'msp:tpcalcint', 'N' || char(13))",
     "INSERT INTO SETTINGS VALUES ('i01 ', 'msp:tpcalcint', 'N' || chr(13))",
     false,
     {pay_c1 + "the setting 'msp:tpcalcint' of the concept 'i01 ': SETTINGS.VALUE 'N\\x0d' holds the control "
               "character \\x0d"},
     {"E1|P1", "E2|P3", "E3|P5"}},
    {"a concept set code of 5 MB",
     "UPDATE MSP SET CMP_ID = printf('%.*c', 5242880, 'C') WHERE N_PRESTAMO = 'P4'",
     "UPDATE MSP SET CMP_ID = repeat('C', 5242880) WHERE N_PRESTAMO = 'P4'",
     false,
     {"employee 'E2' loan 'P4': the concept set 'CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC\xe2\x80\xa6' (5242880 bytes) of "
      "MSP.CMP_ID is not in CMP"},
     {"E2|P4"}},
};

void PrintTo(const BadData& data, std::ostream* out) { *out << data.what; }

// Every case on both engines, but for those SQLite cannot hold (it keeps
// no NaN), which run on PostgreSQL alone.
template <typename Case, std::size_t N>
std::vector<std::tuple<Case, Engine>> on_engines_that_hold_it(const Case (&cases)[N]) {
  std::vector<std::tuple<Case, Engine>> runs;
  for (const Case& c : cases) {
    if (!c.sqlite_sql.empty()) runs.emplace_back(c, Engine::sqlite);
    runs.emplace_back(c, Engine::postgres);
  }
  return runs;
}

// The small payroll on `engine`, MSP without its key when asked, and `sql`.
void fill(BothEngines& both, Engine engine, bool keyless, const std::string& sql) {
  Payroll sqlite(both.sqlite_path());
  fill_small_payroll(sqlite);
  if (keyless)
    sqlite.exec("CREATE TABLE MSP_ROWS AS SELECT * FROM MSP; DROP TABLE MSP; ALTER TABLE MSP_ROWS RENAME TO MSP");
  if (engine == Engine::postgres) {
    if (keyless) both.pg.exec("ALTER TABLE MSP DROP CONSTRAINT msp_pkey");
    both.copy_to_postgres();
  }
  if (!sql.empty()) both.exec(engine, sql);
}

class BadPayrollData : public testing::TestWithParam<std::tuple<BadData, Engine>> {};

TEST_P(BadPayrollData, ListsTheBadLoansAndWritesNothingOrSkipsExactlyThem) {
  const auto& [data, engine] = GetParam();
  const std::string sql =
      engine == Engine::postgres && !data.postgres_sql.empty() ? data.postgres_sql : data.sqlite_sql;
  BothEngines sound;
  fill(sound, engine, data.keyless, "");
  ASSERT_EQ(sound.folder.tarvos(liquidate_args(sound.database(engine), "2021-01", "M")).status, 0);
  const std::vector<std::string> sound_rows = sound.tab_n(engine);

  BothEngines bad;
  fill(bad, engine, data.keyless, sql);
  ASSERT_FALSE(HasFailure());
  const Outcome refused = bad.folder.tarvos(liquidate_args(bad.database(engine), "2021-01", "M", {"--threads", "3"}));
  EXPECT_EQ(refused.status, 1);
  for (const std::string& line : data.listed) EXPECT_THAT(refused.err, HasSubstr("  " + line));
  EXPECT_LT(refused.err.size(), 2000u) << "a message quotes a value whole";
  EXPECT_TRUE(bad.tab_n(engine).empty());
  EXPECT_EQ(read_file(bad.folder.file("tarvos-trace.txt")), "");

  const Outcome skipping =
      bad.folder.tarvos(liquidate_args(bad.database(engine), "2021-01", "M", {"--threads", "3", "--skip-invalid"}));
  ASSERT_EQ(skipping.status, 0) << skipping.err;
  for (const std::string& line : data.listed) EXPECT_THAT(skipping.err, HasSubstr("  " + line));
  EXPECT_EQ(bad.tab_n(engine), tab_n_without(sound_rows, data.skipped));
}

INSTANTIATE_TEST_SUITE_P(BothEngines, BadPayrollData, testing::ValuesIn(on_engines_that_hold_it(bad_data)),
                         test_support::PrintedName());

// The period and the payroll type serve every loan: a bad one refuses the
// run with one line naming it, whatever --skip-invalid says.
struct BadRun {
  const char* what;
  std::string sqlite_sql;
  std::string postgres_sql;
  std::string line;
};

const BadRun bad_runs[] = {
    {"a period that ends before it starts", "UPDATE CPR SET F_INI = '2021-02-01'", "",
     "tarvos: the payroll period '2021-01' cannot be used: its first day CPR.F_INI 2021-02-01 comes after its last "
     "day CPR.F_FIN 2021-01-31\n"},
    {"an infinite factor of the payroll type", "UPDATE TNM SET FAC_ADIC = 9e999",
     "UPDATE TNM SET FAC_ADIC = 'Infinity'",
     "tarvos: the payroll type 'M' cannot be used: TNM.FAC_ADIC is not a finite number\n"},
    {"NaN as the payroll type's divisor", "", "UPDATE TNM SET DIV_ADIC = 'NaN'",
     "tarvos: the payroll type 'M' cannot be used: TNM.DIV_ADIC: holds NaN, not a number\n"},
};

void PrintTo(const BadRun& run, std::ostream* out) { *out << run.what; }

class BadRunData : public testing::TestWithParam<std::tuple<BadRun, Engine>> {};

TEST_P(BadRunData, RefusesTheRunWithOneLine) {
  const auto& [data, engine] = GetParam();
  const std::string sql =
      engine == Engine::postgres && !data.postgres_sql.empty() ? data.postgres_sql : data.sqlite_sql;
  BothEngines both;
  fill(both, engine, false, sql);
  ASSERT_FALSE(HasFailure());
  for (const std::vector<std::string>& more : {std::vector<std::string>{}, {"--skip-invalid"}}) {
    const Outcome run = both.folder.tarvos(liquidate_args(both.database(engine), "2021-01", "M", more));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, data.line);
    EXPECT_TRUE(both.tab_n(engine).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(BothEngines, BadRunData, testing::ValuesIn(on_engines_that_hold_it(bad_runs)),
                         test_support::PrintedName());

}  // namespace
}  // namespace payroll_test
