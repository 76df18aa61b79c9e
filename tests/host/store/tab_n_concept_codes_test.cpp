// Concept codes on their way into TAB_N, whose CPTO holds 4 bytes, on both
// engines: a code beyond ASCII is cut before a whole character, so that
// TAB_N and the CSV hold UTF-8 and PostgreSQL takes the rows; a code too
// long for its CMP field is refused in bytes.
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

INSTANTIATE_TEST_SUITE_P(Engines, TabNConceptCodes, testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& info) { return engine_name(info.param); });

}  // namespace
}  // namespace payroll_test
