// A dry run computes and reports what a liquidation would (rows, CSV, trace,
// summary) and changes nothing in the database, also for a file or a role
// that may only be read.  Every liquidation that commits adds one record to
// TARVOS_RUNS inside its own transaction; a role that may not create or
// fill that table costs the record, not the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>

#include "postgres_payroll.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Every table of the database and its rows, and every index: equal states
// are equal databases.
std::vector<std::string> database_state(BothEngines& both, Engine engine) {
  const std::string catalog =
      engine == Engine::sqlite
          ? "SELECT type || ' ' || name FROM sqlite_schema ORDER BY 1"
          : "SELECT 'table ' || tablename FROM pg_tables WHERE schemaname = current_schema() UNION ALL "
            "SELECT 'index ' || indexname FROM pg_indexes WHERE schemaname = current_schema() ORDER BY 1";
  std::vector<std::string> state = both.rows(engine, catalog);
  for (const std::string& object : std::vector<std::string>(state)) {
    if (object.rfind("table ", 0) != 0) continue;
    std::vector<std::string> rows = both.rows(engine, "SELECT * FROM " + object.substr(6));
    std::sort(rows.begin(), rows.end());
    state.push_back("-- " + object);
    state.insert(state.end(), rows.begin(), rows.end());
  }
  return state;
}

std::vector<std::string> run_records(BothEngines& both, Engine engine) {
  return both.rows(engine, "SELECT CPR_ID, TNM_ID, EMPLEADO, SHARD, LOANS, ROWS_WRITTEN FROM TARVOS_RUNS");
}

bool has_run_table(BothEngines& both, Engine engine) {
  return !both.rows(engine, engine == Engine::sqlite ? "SELECT 1 FROM sqlite_schema WHERE name = 'TARVOS_RUNS'"
                                                     : "SELECT 1 WHERE to_regclass('TARVOS_RUNS') IS NOT NULL")
              .empty();
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class DryRun : public testing::TestWithParam<Engine> {};

TEST_P(DryRun, ReportsWhatTheRunWouldAndChangesNoTable) {
  const Engine engine = GetParam();
  BothEngines both;
  ASSERT_TRUE(both.random_payroll(engine, 31, 300));
  const std::string database = both.database(engine);
  // A committed run first, so that TAB_N and TARVOS_RUNS hold rows a dry
  // run could replace or add to; then loans that would give other rows.
  ASSERT_EQ(both.folder.tarvos(liquidate_args(database, "P", "T", {"--trace", "first.trace"})).status, 0);
  both.exec(engine, "UPDATE MSP SET CUOTA = CUOTA + 7");
  const std::vector<std::string> before = database_state(both, engine);

  const Outcome dry = both.folder.tarvos(liquidate_args(
      database, "P", "T", {"--dry-run", "--threads", "3", "--csv", "dry.csv", "--trace", "dry.trace", "--verbose"}));
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_THAT(dry.err, HasSubstr("dry run of period 'P'"));
  EXPECT_THAT(dry.err, HasSubstr("nothing was written"));
  // Its summary says with --verbose, as a run's does, how many of the loans
  // computed went by the statement path.
  const std::regex statement_path(
      "\n  ledger of [0-9]+ loans? and balances of [0-9]+ loans? asked of the database one by one, of 300 "
      "computed(; the rest read in batches)?\n");
  EXPECT_TRUE(std::regex_search(dry.err, statement_path)) << dry.err;
  EXPECT_EQ(database_state(both, engine), before);

  const Outcome real = both.folder.tarvos(liquidate_args(
      database, "P", "T", {"--threads", "3", "--csv", "real.csv", "--trace", "real.trace", "--verbose"}));
  ASSERT_EQ(real.status, 0) << real.err;
  EXPECT_TRUE(std::regex_search(real.err, statement_path)) << real.err;
  // Without --verbose the summary leaves the statement path out.
  const Outcome plain = both.folder.tarvos(liquidate_args(database, "P", "T", {"--threads", "3"}));
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_THAT(plain.err, HasSubstr("300 loans read"));
  EXPECT_THAT(plain.err, Not(HasSubstr("one by one")));
  EXPECT_NE(database_state(both, engine), before);
  const std::string csv = read_file(both.folder.file("real.csv"));
  EXPECT_GT(csv.size(), 1000u);
  EXPECT_EQ(read_file(both.folder.file("dry.csv")), csv);
  EXPECT_EQ(read_file(both.folder.file("dry.trace")), read_file(both.folder.file("real.trace")));
}

// A bad loan stops a dry run as it stops a run, with the same listing.
TEST_P(DryRun, RefusesABadLoanAsTheRunDoes) {
  const Engine engine = GetParam();
  BothEngines both;
  {
    Payroll sqlite(both.sqlite_path());
    fill_small_payroll(sqlite);
    sqlite.exec("UPDATE MSP SET CMP_ID = 'NOPE' WHERE rowid = 2");
  }
  if (engine == Engine::postgres) both.copy_to_postgres();
  ASSERT_FALSE(HasFailure());
  const Outcome dry = both.folder.tarvos(liquidate_args(both.database(engine), "2021-01", "M", {"--dry-run"}));
  const Outcome real = both.folder.tarvos(liquidate_args(both.database(engine), "2021-01", "M"));
  EXPECT_EQ(dry.status, 1);
  EXPECT_EQ(dry.err, real.err);
  EXPECT_THAT(dry.err, HasSubstr("'NOPE' of MSP.CMP_ID is not in CMP"));
}

INSTANTIATE_TEST_SUITE_P(Engines, DryRun, testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& info) { return engine_name(info.param); });

// The file keeps its journal mode and its bytes, and the run takes no write
// lock: it goes through while another program holds it.
TEST(DryRunOnSqlite, LeavesTheFileAsItWasAndNeedsNoWriteLock) {
  PayrollFolder folder;
  const std::string path = folder.file("payroll.db");
  ASSERT_EQ(folder.tarvos({"init", path}).status, 0);
  Payroll payroll(path);
  fill_small_payroll(payroll);
  payroll.exec("PRAGMA journal_mode = DELETE");
  const std::string bytes = read_file(path);

  const Outcome dry = folder.tarvos(liquidate_args(path, "2021-01", "M", {"--dry-run", "--csv", "-"}));
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_THAT(dry.out, HasSubstr("EMPLEADO,N_PRESTAMO,SEQ,CPTO,VALOR"));
  EXPECT_EQ(read_file(path), bytes);
  EXPECT_FALSE(file_exists(path + "-wal"));
  EXPECT_EQ(payroll.rows("PRAGMA journal_mode"), std::vector<std::string>{"delete"});

  payroll.exec("BEGIN IMMEDIATE");
  const Outcome while_locked = folder.tarvos(liquidate_args(path, "2021-01", "M", {"--dry-run"}));
  payroll.exec("ROLLBACK");
  EXPECT_EQ(while_locked.status, 0) << while_locked.err;
}

// A role that may only read can dry-run; a run, which must write, it cannot.
TEST(DryRunOnPostgres, ServesARoleThatMayOnlyRead) {
  BothEngines both;
  {
    Payroll sqlite(both.sqlite_path());
    fill_small_payroll(sqlite);
  }
  both.copy_to_postgres();
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(both.folder.tarvos(liquidate_args(both.pg.uri(), "2021-01", "M", {"--csv", "owner.csv"})).status, 0);
  const std::vector<std::string> before = database_state(both, Engine::postgres);
  const std::string reader = both.pg.uri_of_role_with("SELECT");

  const Outcome dry = both.folder.tarvos(liquidate_args(reader, "2021-01", "M", {"--dry-run", "--csv", "dry.csv"}));
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(read_file(both.folder.file("dry.csv")), read_file(both.folder.file("owner.csv")));
  const Outcome real = both.folder.tarvos(liquidate_args(reader, "2021-01", "M"));
  EXPECT_EQ(real.status, 1);
  EXPECT_EQ(database_state(both, Engine::postgres), before);
}

class RunRecord : public testing::TestWithParam<Engine> {};

// Committed runs of every scope are recorded with what they did; a dry run
// and a run that fails are not.
TEST_P(RunRecord, EveryCommittedRunAddsOneRowWithItsScopeAndTotals) {
  const Engine engine = GetParam();
  BothEngines both;
  // Seed 43: every deduction a finite amount, so that every run commits.
  ASSERT_TRUE(both.random_payroll(engine, 43, 200));
  const std::string database = both.database(engine);
  const std::string loans = both.rows(engine, "SELECT count(*) FROM MSP").at(0);

  ASSERT_EQ(both.folder.tarvos(liquidate_args(database, "P", "T", {"--threads", "2"})).status, 0);
  const std::vector<std::string> totals =
      both.rows(engine, "SELECT CPTO, sum(VALOR) FROM TAB_N GROUP BY CPTO ORDER BY CPTO");
  const std::vector<std::string> employees = both.rows(engine, "SELECT EMPLEADO FROM TAB_N");
  ASSERT_FALSE(employees.empty());
  const std::string employee = employees.back();
  const auto employee_rows = std::count(employees.begin(), employees.end(), employee);
  ASSERT_EQ(both.folder.tarvos(liquidate_args(database, "P", "T", {"--employee", employee, "--threads", "1"})).status,
            0);
  ASSERT_EQ(both.folder.tarvos(liquidate_args(database, "P", "T", {"--shard", "1/2", "--threads", "3"})).status, 0);
  ASSERT_EQ(both.folder.tarvos(liquidate_args(database, "P", "T", {"--dry-run"})).status, 0);
  both.exec(engine, "UPDATE MSP SET CMP_ID = NULL WHERE N_PRESTAMO = (SELECT min(N_PRESTAMO) FROM MSP)");
  ASSERT_EQ(both.folder.tarvos(liquidate_args(database, "P", "T")).status, 1);

  const std::string counts = "SELECT EMPLEADO, SHARD, LOANS, LOANS_WITH_ROWS, ROWS_WRITTEN, THREADS FROM TARVOS_RUNS ";
  EXPECT_EQ(both.rows(engine, "SELECT count(*) FROM TARVOS_RUNS WHERE CPR_ID = 'P' AND TNM_ID = 'T'"),
            std::vector<std::string>{"3"});
  const std::vector<std::string> whole = both.rows(engine, counts + "WHERE EMPLEADO IS NULL AND SHARD IS NULL");
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].rfind("NULL|NULL|" + loans + "|", 0), 0u) << whole[0];
  EXPECT_THAT(whole[0], HasSubstr("|" + std::to_string(employees.size()) + "|2"));
  const std::vector<std::string> one = both.rows(engine, counts + "WHERE EMPLEADO IS NOT NULL");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].rfind(employee + "|NULL|", 0), 0u) << one[0];
  EXPECT_EQ(one[0].substr(one[0].size() - 2 - std::to_string(employee_rows).size()),
            std::to_string(employee_rows) + "|1")
      << one[0];
  const std::vector<std::string> shard = both.rows(engine, counts + "WHERE SHARD IS NOT NULL");
  ASSERT_EQ(shard.size(), 1u);
  EXPECT_EQ(shard[0].rfind("NULL|1/2|", 0), 0u) << shard[0];
  EXPECT_EQ(shard[0].substr(shard[0].rfind('|')), "|3");

  // The whole run's totals against TAB_N's, concept by concept; an infinite
  // total (the random payroll has one) is null.
  const nlohmann::json recorded = nlohmann::json::parse(
      both.rows(engine, "SELECT TOTALS FROM TARVOS_RUNS WHERE EMPLEADO IS NULL AND SHARD IS NULL").at(0));
  ASSERT_EQ(recorded.size(), totals.size());
  for (const std::string& line : totals) {
    const std::string code = line.substr(0, line.rfind('|'));
    const std::string sum_text = line.substr(line.rfind('|') + 1);
    const double sum = sum_text == "Inf" || sum_text == "Infinity" ? HUGE_VAL : std::strtod(sum_text.c_str(), nullptr);
    ASSERT_TRUE(recorded.contains(code)) << code;
    if (std::isinf(sum)) {
      EXPECT_TRUE(recorded[code].is_null()) << code << ": " << recorded[code];
      continue;
    }
    ASSERT_TRUE(recorded[code].is_number()) << code << ": " << recorded[code];
    EXPECT_NEAR(recorded[code].get<double>(), sum, 1e-9 * std::max(1.0, std::fabs(sum))) << code;
  }

  const passwd* user = getpwuid(geteuid());
  for (const std::string& line : both.rows(engine, "SELECT RUN_AT, OS_USER, VERSION FROM TARVOS_RUNS")) {
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(20\d\d-\d\d-\d\dT\d\d:\d\d:\d\dZ\|[^|]+\|\d+\.\d+\.\d+)")))
        << line;
    EXPECT_THAT(line, HasSubstr(std::string("|") + user->pw_name + "|"));
  }

  const Outcome listed = both.folder.tarvos({"runs", database});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(count_of(listed.out, "\n"), 4u) << listed.out;
  EXPECT_THAT(listed.out, HasSubstr("shard 1/2"));
}

TEST_P(RunRecord, RunsSaysWhenNothingIsRecordedYet) {
  BothEngines both;
  const Outcome listed = both.folder.tarvos({"runs", both.database(GetParam())});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out, "");
  EXPECT_THAT(listed.err, HasSubstr("records no liquidation yet"));
  EXPECT_FALSE(has_run_table(both, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Engines, RunRecord, testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& info) { return engine_name(info.param); });

// A role that may write TAB_N but not create TARVOS_RUNS, nor insert into it
// once it exists, liquidates with one warning and no record.
TEST(RunRecordOnPostgres, ARoleThatMayNotKeepTheRecordGetsOneWarningAndTheRun) {
  BothEngines both;
  {
    Payroll sqlite(both.sqlite_path());
    fill_small_payroll(sqlite);
  }
  both.copy_to_postgres();
  ASSERT_FALSE(HasFailure());
  const std::string clerk = both.pg.uri_of_role_with("SELECT, INSERT, DELETE");

  const Outcome without_table = both.folder.tarvos(liquidate_args(clerk, "2021-01", "M"));
  ASSERT_EQ(without_table.status, 0) << without_table.err;
  EXPECT_EQ(count_of(without_table.err, "warning: the run is not recorded in TARVOS_RUNS"), 1u) << without_table.err;
  EXPECT_FALSE(has_run_table(both, Engine::postgres));
  const std::vector<std::string> rows = both.pg.tab_n();
  EXPECT_GT(rows.size(), 3u);

  ASSERT_EQ(both.folder.tarvos(liquidate_args(both.pg.uri(), "2021-01", "M")).status, 0);
  both.exec(Engine::postgres, "DELETE FROM TAB_N");
  const Outcome without_insert = both.folder.tarvos(liquidate_args(clerk, "2021-01", "M"));
  ASSERT_EQ(without_insert.status, 0) << without_insert.err;
  EXPECT_EQ(count_of(without_insert.err, "warning: the run is not recorded"), 1u) << without_insert.err;
  EXPECT_EQ(both.pg.tab_n(), rows);
  EXPECT_EQ(run_records(both, Engine::postgres).size(), 1u);
}

}  // namespace
}  // namespace payroll_test
