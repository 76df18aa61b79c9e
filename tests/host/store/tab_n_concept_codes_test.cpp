// Concept codes on their way into TAB_N, whose CPTO holds 4 bytes, on both
// engines: a code beyond ASCII is cut before a whole character, so that
// TAB_N and the CSV hold UTF-8 and PostgreSQL takes the rows; a code too
// long for its CMP field is refused in bytes; codes that the cut makes one
// are named by every command that reads them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "outside/runtime/quoted_text.h"
#include "postgres_payroll.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string e_acute = "\xc3\x89";

// The small payroll with the capital concept of C1 renamed to `code` in
// every table that holds it.
void fill_with_capital_concept(BothEngines& both, const std::string& code) {
  {
    Payroll sqlite(both.sqlite_path());
    fill_small_payroll(sqlite);
    sqlite.exec("UPDATE CMP SET CPTO_K = '" + code + "' WHERE ID = 'C1'; UPDATE BALANCES SET CONCEPT = '" + code +
                "' WHERE CONCEPT = 'K01'; UPDATE SETTINGS SET CONCEPT = '" + code + "' WHERE CONCEPT = 'K01'");
  }
  both.copy_to_postgres();
}

class TabNConceptCodes : public testing::TestWithParam<Engine> {};

TEST_P(TabNConceptCodes, ACodeIsCutBeforeAWholeCharacter) {
  const Engine engine = GetParam();
  BothEngines both;
  fill_with_capital_concept(both, "K" + e_acute + e_acute + "1");
  ASSERT_FALSE(HasFailure());

  const Outcome dry = both.folder.tarvos(liquidate_args(both.database(engine), "2021-01", "M", {"--dry-run"}));
  EXPECT_EQ(dry.status, 0) << dry.err;
  const Outcome run = both.folder.tarvos(liquidate_args(both.database(engine), "2021-01", "M", {"--csv", "out.csv"}));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> capital =
      both.rows(engine, "SELECT DISTINCT CPTO FROM TAB_N WHERE N_PRESTAMO IN ('P1', 'P3', 'P5') AND SEQ = 1");
  EXPECT_EQ(capital, std::vector<std::string>{"K" + e_acute});
  const std::string csv = read_file(both.folder.file("out.csv"));
  EXPECT_THAT(csv, HasSubstr(",1,K" + e_acute + ","));
  EXPECT_TRUE(outside::is_utf8(csv)) << csv;
  EXPECT_THAT(run.err, HasSubstr("  K" + e_acute + " "));
}

TEST_P(TabNConceptCodes, ACodeTooLongForItsFieldIsRefusedInBytes) {
  const Engine engine = GetParam();
  BothEngines both;
  const std::string code = "K" + e_acute + e_acute + e_acute + e_acute + e_acute;
  fill_with_capital_concept(both, code);
  ASSERT_FALSE(HasFailure());
  const std::vector<std::string> before = both.tab_n(engine);

  for (const bool dry_run : {true, false}) {
    const Outcome run = both.folder.tarvos(
        liquidate_args(both.database(engine), "2021-01", "M",
                       dry_run ? std::vector<std::string>{"--dry-run"} : std::vector<std::string>{}));
    EXPECT_EQ(run.status, 1) << (dry_run ? "dry run" : "run");
    EXPECT_THAT(run.err, HasSubstr("CMP.CPTO_K '" + code + "' is 11 bytes long, the field holds 10"));
    EXPECT_THAT(run.err, Not(HasSubstr("characters")));
  }
  EXPECT_EQ(both.tab_n(engine), before);
}

// C1's capital and additional-charge concepts are LOAN-HOUSE and
// INSURANCE1, C2's LOAN-CAR and INSURANCE2: each pair goes to TAB_N as one.
TEST_P(TabNConceptCodes, CodesThatCutToOneCodeAreNamedByEveryCommand) {
  const Engine engine = GetParam();
  BothEngines both;
  {
    Payroll sqlite(both.sqlite_path());
    fill_small_payroll(sqlite);
    sqlite.exec(R"sql(
      UPDATE CMP SET CPTO_K = 'LOAN-HOUSE', CPTO_ADIC = 'INSURANCE1' WHERE ID = 'C1';
      UPDATE CMP SET CPTO_K = 'LOAN-CAR', CPTO_ADIC = 'INSURANCE2' WHERE ID = 'C2';
      UPDATE BALANCES SET CONCEPT = 'LOAN-HOUSE' WHERE CONCEPT = 'K01';
      UPDATE BALANCES SET CONCEPT = 'LOAN-CAR' WHERE CONCEPT = 'K02';
    )sql");
  }
  both.copy_to_postgres();
  ASSERT_FALSE(HasFailure());
  const std::string database = both.database(engine);
  const std::string loan =
      "tarvos: warning: the concept codes 'LOAN-CAR' and 'LOAN-HOUSE' both go to TAB_N as 'LOAN'; their rows add "
      "up under one code\n";
  const std::string insurance = "the concept codes 'INSURANCE1' and 'INSURANCE2' both go to TAB_N as 'INSU'";

  const struct {
    const char* command;
    std::vector<std::string> args;
  } commands[] = {
      {"dry run", liquidate_args(database, "2021-01", "M", {"--dry-run"})},
      {"liquidate", liquidate_args(database, "2021-01", "M")},
      {"explain", {"explain", database, "--period", "2021-01", "--payroll-type", "M", "--employee", "E1"}},
      {"report", {"report", database, "--period", "2021-01", "--payroll-type", "M", "-o", "report.html"}},
  };
  for (const auto& [command, args] : commands) {
    const Outcome run = both.folder.tarvos(args);
    EXPECT_EQ(run.status, 0) << command << ": " << run.err;
    EXPECT_THAT(run.err, HasSubstr(loan)) << command;
    EXPECT_THAT(run.err, HasSubstr(insurance)) << command;
  }
  // The rows stay as the module writes them: both capital concepts as LOAN.
  EXPECT_EQ(both.rows(engine, "SELECT count(*) FROM TAB_N WHERE CPTO = 'LOAN' AND SEQ = 1"),
            std::vector<std::string>{"5"});
}

// One code, whatever trailing blanks a concept set stores it with, is no
// merge: 'K01-HOUS' and 'K01-HOUS  ' are the same concept.
TEST_P(TabNConceptCodes, CodesThatStayApartAreNotNamed) {
  const Engine engine = GetParam();
  BothEngines both;
  {
    Payroll sqlite(both.sqlite_path());
    fill_small_payroll(sqlite);
    sqlite.exec(R"sql(
      UPDATE CMP SET CPTO_K = 'K01-HOUS' WHERE ID = 'C1';
      UPDATE CMP SET CPTO_K = 'K01-HOUS  ' WHERE ID = 'C2';
      UPDATE BALANCES SET CONCEPT = 'K01-HOUS' WHERE CONCEPT = 'K01';
    )sql");
  }
  both.copy_to_postgres();
  ASSERT_FALSE(HasFailure());
  const Outcome run = both.folder.tarvos(liquidate_args(both.database(engine), "2021-01", "M"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, Not(HasSubstr("warning")));
}

INSTANTIATE_TEST_SUITE_P(Engines, TabNConceptCodes, testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& info) { return engine_name(info.param); });

}  // namespace
}  // namespace payroll_test
