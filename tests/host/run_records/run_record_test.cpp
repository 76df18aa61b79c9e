// What a run's record says of what produced its rows and what it left out,
// on both engines: the module file loaded (path, file, release, SHA-256)
// beside the command's version, and the loans --skip-invalid skipped with
// their reasons, as `runs`, `runs --detail` and the report show them; a
// TARVOS_RUNS of an earlier release read as it is and completed by the next
// run, or left as it is with one warning for a role that does not own it;
// and diff and report of a period that was never liquidated.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "postgres_payroll.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The columns of TARVOS_RUNS as an earlier release made it.
constexpr const char* old_layout =
    "CREATE TABLE TARVOS_RUNS (RUN_AT text NOT NULL, OS_USER text, CPR_ID text, TNM_ID text, EMPLEADO text, "
    "SHARD text, LOANS bigint, LOANS_WITH_ROWS bigint, ROWS_WRITTEN bigint, THREADS bigint, TOTALS text, "
    "VERSION text); "
    "INSERT INTO TARVOS_RUNS VALUES ('2020-05-01T10:00:00Z', 'clerk', '2021-01', 'M', NULL, NULL, 4, 3, 9, 1, "
    "'{\"K01\":12}', '0.9.0')";

std::string sha256sum(const std::string& path) {
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("sha256sum '" + path + "'").c_str(), "r"), pclose);
  char hex[65] = {};
  if (!pipe || std::fread(hex, 1, 64, pipe.get()) != 64) return "";
  return hex;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The small payroll on the engine, changed by `sql` first.
struct SmallPayroll {
  explicit SmallPayroll(Engine engine, const std::string& sql = "") : engine(engine) {
    {
      Payroll sqlite(both.sqlite_path());
      fill_small_payroll(sqlite);
      if (!sql.empty()) sqlite.exec(sql);
    }
    if (engine == Engine::postgres) both.copy_to_postgres();
  }
  std::string database() const { return both.database(engine); }
  std::vector<std::string> rows(const std::string& sql) { return both.rows(engine, sql); }
  Outcome tarvos(const std::vector<std::string>& args) const { return both.folder.tarvos(args); }
  Outcome report(std::vector<std::string> more = {}) const {
    std::vector<std::string> args{"report", database(), "--period", "2021-01", "--payroll-type", "M", "-o", "-"};
    args.insert(args.end(), more.begin(), more.end());
    return tarvos(args);
  }

  Engine engine;
  BothEngines both;
};

// Two of its loans name a company CMP lacks.
constexpr const char* two_bad_loans = "UPDATE MSP SET CMP_ID = 'NOPE' WHERE rowid IN (2, 3)";

class RunRecordSays : public testing::TestWithParam<Engine> {};

TEST_P(RunRecordSays, TheModuleFileItLoadedBesideTheCommandsVersion) {
  SmallPayroll f(GetParam());
  ASSERT_FALSE(HasFailure());
  const std::string module = TARVOS_NEXT_RELEASE_MODULE;
  const Outcome run = f.tarvos([&] {
    std::vector<std::string> args{"--module", module};
    for (const std::string& a : liquidate_args(f.database(), "2021-01", "M")) args.push_back(a);
    return args;
  }());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, Not(HasSubstr("warning")));
  const std::string canonical = std::filesystem::canonical(module).string();
  EXPECT_EQ(f.rows("SELECT MODULE_PATH, MODULE_FILE, MODULE_RELEASE, MODULE_SHA256, VERSION, LOANS_SKIPPED "
                   "FROM TARVOS_RUNS"),
            std::vector<std::string>{module + "|" + canonical + "|1.1.0|" + sha256sum(canonical) + "|1.0.0|0"});

  // The module found by default is the build's, named by its release.
  ASSERT_EQ(f.tarvos(liquidate_args(f.database(), "2021-01", "M")).status, 0);
  const std::vector<std::string> latest =
      f.rows("SELECT MODULE_RELEASE, MODULE_SHA256, MODULE_FILE FROM TARVOS_RUNS WHERE MODULE_RELEASE <> '1.1.0'");
  ASSERT_EQ(latest.size(), 1u);
  const std::string default_file = latest[0].substr(latest[0].rfind('|') + 1);
  EXPECT_EQ(latest[0], "1.0.0|" + sha256sum(default_file) + "|" + default_file);

  const Outcome listed = f.tarvos({"runs", f.database()});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("MODULE"));
  EXPECT_THAT(listed.out, HasSubstr("  1.1.0  "));
  const Outcome detail = f.tarvos({"runs", f.database(), "--detail"});
  ASSERT_EQ(detail.status, 0) << detail.err;
  EXPECT_THAT(detail.out, HasSubstr("  module file: " + canonical + "\n"));
  EXPECT_THAT(detail.out, HasSubstr("  module SHA-256: " + sha256sum(canonical) + "\n"));
  EXPECT_THAT(detail.out, HasSubstr("  module release: 1.1.0\n"));
  const Outcome page = f.report();
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_THAT(page.out, HasSubstr(">1.1.0</td>"));
}

TEST_P(RunRecordSays, EveryLoanItSkippedWithTheReason) {
  SmallPayroll f(GetParam(), two_bad_loans);
  ASSERT_FALSE(HasFailure());
  const Outcome run = f.tarvos(liquidate_args(f.database(), "2021-01", "M", {"--skip-invalid", "--threads", "2"}));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> bad = f.rows("SELECT EMPLEADO, N_PRESTAMO FROM MSP WHERE CMP_ID = 'NOPE'");
  ASSERT_EQ(bad.size(), 2u);
  const std::vector<std::string> skipped = f.rows(
      "SELECT s.EMPLEADO || '|' || s.N_PRESTAMO, s.REASON FROM TARVOS_RUN_SKIPS s JOIN TARVOS_RUNS r "
      "ON r.RUN_ID = s.RUN_ID ORDER BY 1");
  ASSERT_EQ(skipped.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(skipped[i].rfind(bad[i] + "|", 0), 0u) << skipped[i];
    EXPECT_THAT(skipped[i], HasSubstr("'NOPE' of MSP.CMP_ID is not in CMP"));
  }
  EXPECT_EQ(f.rows("SELECT LOANS_SKIPPED FROM TARVOS_RUNS"), std::vector<std::string>{"2"});

  const Outcome listed = f.tarvos({"runs", f.database()});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("SKIPPED"));
  const Outcome detail = f.tarvos({"runs", f.database(), "--detail"});
  ASSERT_EQ(detail.status, 0) << detail.err;
  EXPECT_EQ(count_of(detail.out, "  skipped: employee "), 2u) << detail.out;
  EXPECT_THAT(detail.out, HasSubstr("2 skipped"));
  const Outcome page = f.report();
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_THAT(page.out, HasSubstr("Loans the runs skipped"));
  EXPECT_EQ(count_of(page.out, "is not in CMP"), 2u);
}

// Both copies of a loan MSP holds twice are skipped: the record names the
// loan once, with its reason once.
TEST_P(RunRecordSays, ALoanHeldTwiceAsOneSkippedLoan) {
  SmallPayroll f(GetParam());
  // A payroll's MSP without a key may hold a loan's row twice, byte for byte.
  f.both.exec(f.engine,
              "CREATE TABLE MSP_COPY AS SELECT * FROM MSP; DROP TABLE MSP; ALTER TABLE MSP_COPY RENAME TO MSP; "
              "INSERT INTO MSP SELECT * FROM MSP WHERE N_PRESTAMO = 'P3'");
  ASSERT_FALSE(HasFailure());
  const Outcome run = f.tarvos(liquidate_args(f.database(), "2021-01", "M", {"--skip-invalid"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, Not(HasSubstr("warning")));
  const std::vector<std::string> skipped = f.rows("SELECT REASON FROM TARVOS_RUN_SKIPS");
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0],
            "MSP holds this loan 2 times (the same employee code and loan number once trailing blanks and letter "
            "case are ignored)");
  EXPECT_EQ(f.rows("SELECT LOANS_SKIPPED FROM TARVOS_RUNS"), std::vector<std::string>{"1"});
}

TEST_P(RunRecordSays, AnEarlierReleasesTableIsReadAsItIsAndCompletedByTheNextRun) {
  SmallPayroll f(GetParam());
  f.both.exec(f.engine, old_layout);
  ASSERT_FALSE(HasFailure());
  const Outcome listed = f.tarvos({"runs", f.database()});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("0.9.0"));
  EXPECT_THAT(f.tarvos({"runs", f.database(), "--detail"}).out, HasSubstr("  module file: ?\n"));
  const Outcome page = f.report();
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_THAT(page.out, HasSubstr(">unknown</td>"));

  const Outcome run = f.tarvos(liquidate_args(f.database(), "2021-01", "M"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, Not(HasSubstr("warning")));
  EXPECT_EQ(f.rows("SELECT VERSION, MODULE_RELEASE, LOANS_SKIPPED FROM TARVOS_RUNS ORDER BY RUN_AT"),
            (std::vector<std::string>{"0.9.0|NULL|NULL", "1.0.0|1.0.0|0"}));
  EXPECT_EQ(f.tarvos({"runs", f.database()}).status, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, RunRecordSays, testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& info) { return engine_name(info.param); });

// A role that may write TARVOS_RUNS but not alter it (it is not the owner)
// records what the old columns hold and says once what it could not.
TEST(RunRecordOnPostgres, ARoleThatMayNotAlterAnOldTableRecordsItsOldColumnsWithOneWarning) {
  SmallPayroll f(Engine::postgres, two_bad_loans);
  f.both.exec(Engine::postgres, old_layout);
  ASSERT_FALSE(HasFailure());
  const std::string clerk = f.both.pg.uri_of_role_with("SELECT, INSERT, DELETE");
  const Outcome run = f.tarvos(liquidate_args(clerk, "2021-01", "M", {"--skip-invalid"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count_of(run.err, "warning: "), 1u) << run.err;
  EXPECT_THAT(run.err, HasSubstr("warning: the run is recorded in TARVOS_RUNS without its module and the loans it "
                                 "skipped"));
  EXPECT_EQ(
      f.rows("SELECT CPR_ID, LOANS, VERSION FROM TARVOS_RUNS ORDER BY RUN_AT"),
      (std::vector<std::string>{"2021-01|4|0.9.0", "2021-01|" + f.rows("SELECT count(*) FROM MSP")[0] + "|1.0.0"}));
  EXPECT_EQ(f.rows("SELECT 1 WHERE to_regclass('TARVOS_RUN_SKIPS') IS NOT NULL"), std::vector<std::string>{});
  EXPECT_EQ(f.tarvos({"runs", clerk}).status, 0);
}

// A period is liquidated when TARVOS_RUNS records a run of it or TAB_N holds
// its rows; diff and report of one that is neither say so and fail, unless
// asked to take it as empty.
class NeverLiquidated : public testing::TestWithParam<Engine> {};

TEST_P(NeverLiquidated, DiffAndReportSaySoUnlessAllowedEmpty) {
  SmallPayroll f(GetParam());
  f.both.exec(f.engine, "INSERT INTO CPR VALUES ('2021-02', '2021-02-01', '2021-02-28')");
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(f.tarvos(liquidate_args(f.database(), "2021-01", "M")).status, 0);
  const std::string line = "tarvos: period '2021-02', payroll type 'M' has no recorded liquidation";
  const auto diff = [&](const std::string& from, const std::string& to, std::vector<std::string> more) {
    std::vector<std::string> args{"diff", f.database(), "--from", from, "--to", to, "--payroll-type", "M"};
    args.insert(args.end(), more.begin(), more.end());
    return f.tarvos(args);
  };
  const auto report = [&](std::vector<std::string> more) {
    std::vector<std::string> args{"report", f.database(), "--period", "2021-02", "--payroll-type", "M", "-o", "-"};
    args.insert(args.end(), more.begin(), more.end());
    return f.tarvos(args);
  };
  const struct {
    const char* name;
    Outcome refused, allowed;
  } cases[] = {
      {"diff to it", diff("2021-01", "2021-02", {}), diff("2021-01", "2021-02", {"--allow-empty"})},
      {"diff from it", diff("2021-02", "2021-01", {}), diff("2021-02", "2021-01", {"--allow-empty"})},
      {"report", report({}), report({"--allow-empty"})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.refused.status, 1) << c.name;
    EXPECT_THAT(c.refused.err, HasSubstr(line)) << c.name;
    EXPECT_EQ(count_of(c.refused.err, "\n"), 1u) << c.name << ": " << c.refused.err;
    EXPECT_EQ(c.refused.out, "") << c.name;
    EXPECT_EQ(c.allowed.status, 0) << c.name << ": " << c.allowed.err;
    EXPECT_THAT(c.allowed.err, Not(HasSubstr("no recorded liquidation"))) << c.name;
  }
  EXPECT_THAT(cases[0].allowed.out, HasSubstr("disappeared"));

  // A run record of it, though TAB_N has none of its rows, is a liquidation.
  f.both.exec(f.engine,
              "INSERT INTO TARVOS_RUNS (RUN_AT, CPR_ID, TNM_ID, LOANS) VALUES ('2021-03-01T00:00:00Z', '2021-02', "
              "'M', 0)");
  const Outcome recorded = diff("2021-01", "2021-02", {});
  EXPECT_EQ(recorded.status, 0) << recorded.err;
  EXPECT_EQ(report({}).status, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, NeverLiquidated, testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& info) { return engine_name(info.param); });

}  // namespace
}  // namespace payroll_test
