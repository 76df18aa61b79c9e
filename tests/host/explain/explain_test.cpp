// `tarvos explain`: an employee's loans computed as the liquidation computes
// them, traced and written nowhere; with --case, each loan as a case file
// that `tarvos case` turns into exactly the rows the liquidation writes for
// it, on both engines, whatever the codes' trailing blanks, however many
// ledger rows share a date, and for a payroll without the ledger.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "postgres_payroll.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;

using LoanKey = std::pair<std::string, std::string>;
// A loan's rows as "CPTO|exact bits of VALOR", in SEQ order.
using LoanRows = std::map<LoanKey, std::vector<std::string>>;

std::string bits(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

LoanRows tab_n_by_loan(BothEngines& both, Engine engine) {
  LoanRows rows;
  for (const std::string& line : both.tab_n(engine)) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '|');) fields.push_back(field);
    EXPECT_EQ(fields.size(), 7u) << line;  // no code of these payrolls holds a '|'
    if (fields.size() == 7) rows[{fields[2], fields[3]}].push_back(fields[5] + "|" + fields[6]);
  }
  return rows;
}

// Runs every case of `cases` (one a line) through `tarvos case --jsonl` and
// adds each loan's rows to `rows`.
void add_case_rows(PayrollFolder& folder, const std::string& cases, LoanRows& rows) {
  const std::string file = folder.file("cases.jsonl");
  std::FILE* out = std::fopen(file.c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::fputs(cases.c_str(), out);
  std::fclose(out);
  const Outcome run = folder.tarvos({"case", "--jsonl", file});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  std::stringstream case_lines(cases), result_lines(run.out);
  std::string case_line, result_line;
  while (std::getline(case_lines, case_line)) {
    ASSERT_TRUE(std::getline(result_lines, result_line));
    const auto c = nlohmann::json::parse(case_line);
    const auto result = nlohmann::json::parse(result_line);
    std::vector<std::string>& loan = rows[{c["msp"]["EMPLEADO"], c["msp"]["N_Prestamo"]}];
    for (const auto& row : result["rows"]) loan.push_back(row["Cpto"].get<std::string>() + "|" + bits(row["Valor"]));
  }
}

// The cases of a sample of the employees (every `step`-th), as explain --case
// prints them; the employees' loans, with no row or some.
std::string cases_of_employees(BothEngines& both, Engine engine, std::size_t step, LoanRows& expected,
                               const LoanRows& written) {
  std::string cases;
  const std::vector<std::string> employees = both.rows(engine, "SELECT DISTINCT EMPLEADO FROM MSP ORDER BY 1");
  for (std::size_t i = 0; i < employees.size(); i += step) {
    const Outcome explained = both.folder.tarvos({"explain", both.database(engine), "--period", "P", "--payroll-type",
                                                  "T", "--employee", employees[i], "--case"});
    EXPECT_EQ(explained.status, 0) << "employee '" << employees[i] << "': " << explained.err;
    cases += explained.out;
    std::stringstream lines(explained.out);
    for (std::string line; std::getline(lines, line);) {
      const auto c = nlohmann::json::parse(line);
      const LoanKey key{c["msp"]["EMPLEADO"], c["msp"]["N_Prestamo"]};
      const auto found = written.find(key);
      expected[key] = found == written.end() ? std::vector<std::string>{} : found->second;
    }
  }
  return cases;
}

class ExplainCase : public testing::TestWithParam<Engine> {};

TEST_P(ExplainCase, CaseFileGivesTheRowsTheLiquidationWrites) {
  const Engine engine = GetParam();
  BothEngines both;
  ASSERT_TRUE(both.random_payroll(Engine::sqlite, 53, 400));
  {
    Payroll sqlite(both.sqlite_path());
    // Codes with trailing blanks: the ledger statement compares the loan's
    // codes without them; balances match with blanks and case ignored.
    sqlite.exec(
        "UPDATE OR IGNORE MSP SET EMPLEADO = EMPLEADO || '  ' WHERE rowid % 5 = 0 AND length(EMPLEADO) < 18;"
        "UPDATE OR IGNORE CMP SET CPTO_K = CPTO_K || ' ' WHERE rowid % 4 = 0 AND length(CPTO_K) < 10;"
        "UPDATE OR IGNORE BALANCES SET CONCEPT = lower(CONCEPT) || ' ', N_PRESTAMO = N_PRESTAMO || ' ' "
        "WHERE rowid % 3 = 0;"
        // Several ledger rows on one date, whose sum depends on their order.
        "INSERT INTO LIB SELECT EMPLEADO, N_PRESTAMO, FECHA, VALOR * 0.3 + 0.1, VLR_DESC, REF FROM LIB;"
        "INSERT INTO LIB SELECT EMPLEADO, N_PRESTAMO, FECHA, VALOR / 7, VLR_DESC, REF FROM LIB WHERE rowid % 2 = 0");
    ASSERT_GT(sqlite.rows("SELECT 1 FROM LIB GROUP BY EMPLEADO, N_PRESTAMO, FECHA HAVING count(*) > 2").size(), 5u);
  }
  if (engine == Engine::postgres) both.copy_to_postgres();
  ASSERT_FALSE(HasFailure());
  const Outcome run = both.folder.tarvos(liquidate_args(both.database(engine), "P", "T", {"--trace", "t"}));
  ASSERT_EQ(run.status, 0) << run.err;
  const LoanRows written = tab_n_by_loan(both, engine);

  LoanRows expected, from_cases;
  const std::string cases = cases_of_employees(both, engine, 3, expected, written);
  ASSERT_GT(expected.size(), 60u);
  add_case_rows(both.folder, cases, from_cases);
  EXPECT_EQ(from_cases, expected);
  EXPECT_THAT(cases, HasSubstr(R"("ledger":[{)"));
}

TEST_P(ExplainCase, PayrollWithoutLedgerGivesNullLedger) {
  const Engine engine = GetParam();
  BothEngines both;
  ASSERT_TRUE(both.random_payroll(engine, 59, 120));
  both.exec(engine, "DROP TABLE LIB");
  ASSERT_FALSE(HasFailure());
  const Outcome run = both.folder.tarvos(
      liquidate_args(both.database(engine), "P", "T", {"--trace", "t", "--on-ledger-error", "continue"}));
  ASSERT_EQ(run.status, 0) << run.err;
  const LoanRows written = tab_n_by_loan(both, engine);

  LoanRows expected, from_cases;
  const std::string cases = cases_of_employees(both, engine, 2, expected, written);
  ASSERT_GT(expected.size(), 30u);
  EXPECT_THAT(cases, HasSubstr(R"("ledger":null)"));
  add_case_rows(both.folder, cases, from_cases);
  EXPECT_EQ(from_cases, expected);
}

INSTANTIATE_TEST_SUITE_P(Engines, ExplainCase, testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& info) { return engine_name(info.param); });

// The trace is shown as if tracing were on for the loan's concepts, though
// SETTINGS has it off, and nothing is written: not TAB_N, not the trace file,
// not the run record.
TEST(Explain, TracesTheLoanWithTracingOffAndWritesNothing) {
  for (const Engine engine : {Engine::sqlite, Engine::postgres}) {
    BothEngines both;
    {
      Payroll sqlite(both.sqlite_path());
      fill_small_payroll(sqlite);
      sqlite.exec("DELETE FROM SETTINGS WHERE upper(NAME) IN ('MSP:DEBUG', 'MSP:DEBUGINT')");
    }
    if (engine == Engine::postgres) both.copy_to_postgres();
    ASSERT_FALSE(HasFailure());
    const std::string loan = both.rows(engine, "SELECT EMPLEADO || '|' || N_PRESTAMO FROM MSP ORDER BY 1").at(0);
    const std::string employee = loan.substr(0, loan.find('|'));
    const std::string number = loan.substr(loan.find('|') + 1);
    const std::vector<std::string> before = both.tab_n(engine);

    const Outcome explained = both.folder.tarvos({"explain", both.database(engine), "--period", "2021-01",
                                                  "--payroll-type", "M", "--employee", employee, "--loan", number});
    ASSERT_EQ(explained.status, 0) << engine_name(engine) << ": " << explained.err;
    EXPECT_EQ(explained.out.rfind("employee '" + employee + "' loan '" + number + "': ", 0), 0u) << explained.out;
    EXPECT_THAT(explained.out, HasSubstr("\n    MSP:EMPLEADO: " + employee + " — "));
    EXPECT_THAT(explained.out, HasSubstr("\n    LOC:TpCalcInt: "));
    EXPECT_EQ(both.tab_n(engine), before);
    EXPECT_FALSE(file_exists(both.folder.file("tarvos-trace.txt")));

    const Outcome unknown = both.folder.tarvos({"explain", both.database(engine), "--period", "2021-01",
                                                "--payroll-type", "M", "--employee", employee, "--loan", "NO-SUCH"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_THAT(unknown.err, HasSubstr("MSP holds no loan 'NO-SUCH' of the employee '" + employee + "'"));
  }
}

// A loan the liquidation would refuse is refused with the same reasons: for
// a field of its own, and for a copy of it in MSP (under a loan number with
// a trailing blank), each copy listed.
TEST(Explain, RefusesABadLoanWithTheLiquidationsReasons) {
  const std::pair<const char*, int> bad_loans[] = {
      {"UPDATE MSP SET F_INICIO = '2021-02-30' WHERE rowid = 1", 1},
      {"INSERT INTO MSP SELECT EMPLEADO, N_PRESTAMO || ' ', CMP_ID, F_INICIO, VLR_BASE, AMORTIZACION, PAG_INTERES, I, "
       "PER_I, F_ULT_DSCTO, F_ULT_INT, CUOTA, PRC_ADIC, TP_DIAS FROM MSP WHERE rowid = 1",
       2},
  };
  for (const auto& [bad, loans_bad] : bad_loans) {
    BothEngines both;
    {
      Payroll sqlite(both.sqlite_path());
      fill_small_payroll(sqlite);
      sqlite.exec(bad);
    }
    const std::string employee = both.rows(Engine::sqlite, "SELECT EMPLEADO FROM MSP WHERE rowid = 1").at(0);
    const Outcome run = both.folder.tarvos(liquidate_args(both.sqlite_path(), "2021-01", "M"));
    const Outcome explained = both.folder.tarvos(
        {"explain", both.sqlite_path(), "--period", "2021-01", "--payroll-type", "M", "--employee", employee});
    EXPECT_EQ(explained.status, 1) << bad;
    // Every loan liquidate lists ("  employee ...: reasons") explain lists alike.
    std::stringstream listed(run.err);
    int loans_listed = 0;
    for (std::string line; std::getline(listed, line);) {
      if (line.rfind("  employee ", 0) != 0) continue;
      ++loans_listed;
      EXPECT_THAT(explained.err, HasSubstr(line + "\n")) << explained.err << "\nliquidate said:\n" << run.err;
    }
    EXPECT_EQ(loans_listed, loans_bad) << run.err;
  }
}

}  // namespace
}  // namespace payroll_test
