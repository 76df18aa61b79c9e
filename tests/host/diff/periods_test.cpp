// `tarvos diff` and `tarvos report` read the same payroll alike on SQLite
// and PostgreSQL: the same changes in the same order (codes compared by
// their bytes, NULL codes as empty text), the same page, the same runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "host/output/amount_text.h"
#include "postgres_payroll.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The demo payroll liquidated for February and March, with March rows whose
// codes sort differently by bytes than by a language's rules, hold quotes
// and markup, or are NULL.
void fill_two_liquidated_months(BothEngines& both) {
  const std::string db = both.sqlite_path();
  ASSERT_EQ(both.folder.tarvos({"init", "--demo", db}).status, 0);
  for (const char* period : {"2023-02", "2023-03"})
    ASSERT_EQ(both.folder.tarvos(liquidate_args(db, period, "M", {"--trace", "trace.txt"})).status, 0);
  // The liquidations' own run records stay on SQLite: the tests below put
  // the same record on both engines.
  Payroll(db).exec(R"sql(
    DROP TABLE TARVOS_RUNS;
    INSERT INTO TAB_N VALUES ('2023-03', 'M', 'a', 'P', 1, 'K01', 1), ('2023-03', 'M', 'B', 'P', 1, 'K01', 2),
                             ('2023-03', 'M', 'é', 'P', 1, 'K01', 3), ('2023-03', 'M', 'Z''"<x>', 'P', 1, NULL, 4),
                             ('2023-02', 'M', 'B', 'P', 1, 'K01', 1.5), ('2023-02', 'M', 'Z''"<x>', 'P', 1, '', 4);
  )sql");
  both.copy_to_postgres();
}

const char* const runs_table =
    "CREATE TABLE TARVOS_RUNS (RUN_AT TEXT, OS_USER TEXT, CPR_ID TEXT, TNM_ID TEXT, EMPLEADO TEXT, SHARD TEXT, "
    "LOANS INTEGER, LOANS_WITH_ROWS INTEGER, ROWS_WRITTEN INTEGER, THREADS INTEGER, TOTALS TEXT, VERSION TEXT)";
const char* const recorded_run =
    "INSERT INTO TARVOS_RUNS VALUES ('2023-04-01T09:30:00Z', 'officer', '2023-03', 'M', NULL, '2/3', 279, 265, 538, "
    "4, '{\"KVIV\": 42818600}', '1.0')";

TEST(PeriodsOnBothEngines, DiffListsTheSameChangesInTheSameOrder) {
  BothEngines both;
  fill_two_liquidated_months(both);
  ASSERT_FALSE(HasFailure());
  std::string listed[2];
  for (const Engine engine : {Engine::sqlite, Engine::postgres}) {
    const Outcome run = both.folder.tarvos(
        {"diff", both.database(engine), "--from", "2023-02", "--to", "2023-03", "--payroll-type", "M", "--csv", "-"});
    ASSERT_EQ(run.status, 0) << engine_name(engine) << ": " << run.err;
    listed[engine == Engine::sqlite ? 0 : 1] = run.out;
  }
  EXPECT_EQ(listed[1], listed[0]);
  // B < Z < a < é by their bytes; the NULL concept is the empty one.
  const std::size_t b = listed[0].find("changed,B,P,K01,1.5,2,0.5\r\n");
  const std::size_t a = listed[0].find("appeared,a,P,K01,,1,1\r\n");
  const std::size_t e = listed[0].find("appeared,é,P,K01,,3,3\r\n");
  EXPECT_TRUE(b != std::string::npos && b < a && a < e) << listed[0];
  EXPECT_THAT(listed[0], Not(HasSubstr("\"Z'\"\"<x>\"")))
      << "the NULL and the empty concept are one, with the same amount";
}

TEST(PeriodsOnBothEngines, ReportIsTheSamePage) {
  BothEngines both;
  fill_two_liquidated_months(both);
  ASSERT_FALSE(HasFailure());
  std::string pages[2];
  for (const bool with_runs : {false, true}) {
    if (with_runs) {
      for (const Engine engine : {Engine::sqlite, Engine::postgres}) {
        both.exec(engine, runs_table);
        both.exec(engine, recorded_run);
      }
    }
    for (const Engine engine : {Engine::sqlite, Engine::postgres}) {
      const Outcome run = both.folder.tarvos(
          {"report", both.database(engine), "--period", "2023-03", "--payroll-type", "M", "-o", "-"});
      ASSERT_EQ(run.status, 0) << engine_name(engine) << ": " << run.err;
      // The heading names the database, different on each engine.
      const std::size_t origin = run.out.find("<dl class=\"facts\" id=\"page-origin\">");
      ASSERT_NE(origin, std::string::npos) << run.out;
      pages[engine == Engine::sqlite ? 0 : 1] =
          run.out.substr(0, origin) + run.out.substr(run.out.find("</dl>", origin));
    }
    EXPECT_EQ(pages[1], pages[0]);
    EXPECT_THAT(pages[0], HasSubstr("Largest changes against period <span class=\"whole\">&#39;2023-02&#39;</span>"));
    if (with_runs) {
      EXPECT_THAT(pages[0], Not(HasSubstr("No run was recorded")));
      EXPECT_THAT(pages[0], HasSubstr("<td data-label=\"scope\">shard <span class=\"whole\">2/3</span></td>"));
    } else {
      EXPECT_THAT(pages[0], HasSubstr("No run was recorded"));
    }
  }
}

// Each concept's total on the page is SUM(VALOR) of its rows as the engine
// adds them, to the cent; runs of one second newest first on the page and
// oldest first in `tarvos runs`, in the order they were recorded, on either
// engine.
TEST(PeriodsOnBothEngines, ReportShowsTheSumsOfTheRowsAndTheNewestRunsFirst) {
  BothEngines both;
  fill_two_liquidated_months(both);
  ASSERT_FALSE(HasFailure());
  for (const Engine engine : {Engine::sqlite, Engine::postgres}) {
    SCOPED_TRACE(engine_name(engine));
    both.exec(engine, runs_table);
    // One record a transaction, as liquidations leave them; a record taken
    // out lets a later one take its place in the table's storage.
    const auto record = [&](const char* user) {
      both.exec(engine, std::string("INSERT INTO TARVOS_RUNS VALUES ('2023-04-01T09:30:00Z', '") + user +
                            "', '2023-03', 'M', NULL, NULL, 1, 1, 1, 1, '{}', '1.0')");
    };
    record("gone");
    record("first");
    both.exec(engine, "DELETE FROM TARVOS_RUNS WHERE OS_USER = 'gone'");
    both.exec(engine, "VACUUM");
    record("second");
    record("third");
    const Outcome run =
        both.folder.tarvos({"report", both.database(engine), "--period", "2023-03", "--payroll-type", "M", "-o", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> sums =
        both.rows(engine,
                  "SELECT coalesce(CPTO, ''), count(*), sum(VALOR) FROM TAB_N WHERE CPR_ID = '2023-03' AND "
                  "TNM_ID = 'M' GROUP BY coalesce(CPTO, '') ORDER BY 1");
    ASSERT_GE(sums.size(), 5u);
    for (const std::string& line : sums) {
      const std::size_t bar = line.find('|'), second = line.find('|', bar + 1);
      const std::string code = line.substr(0, bar);
      // The concept, its concept sets, then its count and total.
      const std::string concept_cell = "<td data-label=\"concept\">" + (code.empty() ? "(no concept code)" : code) +
                                       "</td><td data-label=\"concept sets\">";
      const std::string figures = "</td><td class=\"number\" data-label=\"deductions\">" +
                                  line.substr(bar + 1, second - bar - 1) +
                                  "</td><td class=\"number\" data-label=\"total\">" +
                                  host::amount_for_people(std::strtod(line.c_str() + second + 1, nullptr)) + "</td>";
      const std::size_t at = run.out.find(concept_cell);
      ASSERT_NE(at, std::string::npos) << concept_cell << " in " << run.out;
      EXPECT_EQ(run.out.find(figures, at), run.out.find("</td>", at + concept_cell.size()))
          << figures << " after " << concept_cell << " in " << run.out;
    }
    const std::size_t third = run.out.find(">third<"), second = run.out.find(">second<"),
                      first = run.out.find(">first<");
    EXPECT_TRUE(third < second && second < first && first != std::string::npos) << run.out;
    const Outcome listed = both.folder.tarvos({"runs", both.database(engine)});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_TRUE(listed.out.find(" first ") < listed.out.find(" second ") &&
                listed.out.find(" second ") < listed.out.find(" third ") &&
                listed.out.find(" third ") != std::string::npos)
        << listed.out;
  }
}

TEST(PeriodsOnBothEngines, UnknownPeriodIsNamedAndThePasswordNever) {
  BothEngines both;
  fill_two_liquidated_months(both);
  ASSERT_FALSE(HasFailure());
  const std::string uri = both.pg.uri_with_password(PostgresPayroll::login_password);
  const Outcome run = both.folder.tarvos({"report", uri, "--period", "2023-13", "--payroll-type", "M", "-o", "-"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tarvos: the payroll period '2023-13' is not in CPR\n");
  EXPECT_EQ(run.out, "");
}

// Before an upgrade: the demo payroll's March, liquidated by this release on
// each engine, against a dry run with the next release (which doubles every
// additional charge): the same listing on both, only the additional
// charges, each to twice its amount; TAB_N and TARVOS_RUNS unchanged.
TEST(PeriodsOnBothEngines, DiffWithTheNextReleaseListsTheSameChangesAndWritesNothing) {
  BothEngines both;
  ASSERT_EQ(both.folder.tarvos({"init", "--demo", both.sqlite_path()}).status, 0);
  both.copy_to_postgres();
  std::string listed[2];
  for (const Engine engine : {Engine::sqlite, Engine::postgres}) {
    const Outcome liquidated = both.folder.tarvos(liquidate_args(both.database(engine), "2023-03", "M"));
    ASSERT_EQ(liquidated.status, 0) << engine_name(engine) << ": " << liquidated.err;
    const std::vector<std::string> tab_n = both.tab_n(engine);
    const std::vector<std::string> runs = both.rows(engine, "SELECT * FROM TARVOS_RUNS ORDER BY RUN_AT");
    const Outcome run = both.folder.tarvos({"diff", both.database(engine), "--period", "2023-03", "--payroll-type", "M",
                                            "--against", TARVOS_NEXT_RELEASE_MODULE, "--csv", "-"});
    ASSERT_EQ(run.status, 0) << engine_name(engine) << ": " << run.err;
    listed[engine == Engine::sqlite ? 0 : 1] = run.out;
    EXPECT_EQ(both.tab_n(engine), tab_n) << engine_name(engine);
    EXPECT_EQ(both.rows(engine, "SELECT * FROM TARVOS_RUNS ORDER BY RUN_AT"), runs) << engine_name(engine);
  }
  EXPECT_EQ(listed[1], listed[0]);
  std::istringstream lines(listed[0]);
  std::string line;
  std::getline(lines, line);
  int changed = 0;
  while (std::getline(lines, line)) {
    std::vector<std::string> field;
    std::istringstream fields(line.substr(0, line.size() - 1));  // without the CR
    for (std::string f; std::getline(fields, f, ',');) field.push_back(f);
    ASSERT_EQ(field.size(), 7u) << line;
    const bool additional_charge = field[3] == "SVEH" || field[3] == "SVIV";
    if (field[0] == "total") {
      EXPECT_EQ(std::stod(field[5]) == 2 * std::stod(field[4]), additional_charge) << line;
      continue;
    }
    EXPECT_EQ(field[0], "changed") << line;
    EXPECT_TRUE(additional_charge) << line;
    EXPECT_EQ(std::stod(field[5]), 2 * std::stod(field[4])) << line;
    ++changed;
  }
  EXPECT_EQ(changed, 44 + 58) << listed[0];
}

}  // namespace
}  // namespace payroll_test
