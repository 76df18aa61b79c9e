// The workers' read-ahead changes nothing a liquidation gives: the same
// payroll liquidated with each window of loans read ahead and with every
// ledger statement and balance look-up sent as the module sends it
// (tarvos-test, TARVOS_TEST_NO_READ_AHEAD), by one worker and by eight,
// writes the same TAB_N rows (every VALOR by its bits), CSV bytes and trace
// bytes on both engines, on a synthetic payroll and on payrolls another
// program might leave: codes in mixed case and with trailing blanks, keys of
// char(n), varchar, integer and citext on PostgreSQL, ledger rows tied on
// FECHA or without one, rows that cannot be read.  The summary says how many loans went by
// the statement path: on PostgreSQL far fewer with the read-ahead than
// without it, on SQLite, which reads nothing ahead, every loan.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "postgres_payroll.h"
#include "printed_name.h"

namespace payroll_test {
namespace {

struct ReadAheadPayroll {
  const char* what;
  std::string sqlite_sql = {};    // on the synthetic payroll, before PostgreSQL's copy of it is made
  std::string postgres_sql = {};  // on PostgreSQL's tables before the copy; given, the case is PostgreSQL's alone
  bool skip_invalid = false;
};

// Codes in another case and with trailing blanks, in the loans, the ledger
// and the balances alike, and ledger rows of an employee code in lower case.
const std::string mixed_codes =
    "UPDATE BALANCES SET CONCEPT = lower(CONCEPT) || ' ' WHERE rowid % 5 = 0;"
    "UPDATE BALANCES SET N_PRESTAMO = lower(N_PRESTAMO) || '  ' WHERE rowid % 3 = 0;"
    "UPDATE MSP SET N_PRESTAMO = lower(N_PRESTAMO) || ' ' WHERE rowid % 7 = 0;"
    "UPDATE LIB SET N_PRESTAMO = lower(N_PRESTAMO) || ' ' WHERE rowid % 7 = 0;"
    "UPDATE LIB SET EMPLEADO = lower(EMPLEADO) WHERE rowid % 11 = 0;";

const ReadAheadPayroll payrolls[] = {
    {.what = "the synthetic payroll"},
    {.what = "codes in mixed case and with trailing blanks", .sqlite_sql = mixed_codes},
    // A second row on a ledger row's date whose amount changes the sum by
    // its order, and rows without a date.
    {.what = "ledger rows tied on FECHA and without one",
     .sqlite_sql = "INSERT INTO LIB SELECT EMPLEADO, N_PRESTAMO, FECHA, VALOR / 3 + 0.1, VLR_DESC, REF || 'b' "
                   "FROM LIB WHERE rowid % 37 = 0;"
                   "UPDATE LIB SET FECHA = NULL WHERE rowid % 13 = 0;"},
    {.what = "char(n) and varchar keys",
     .sqlite_sql = mixed_codes,
     .postgres_sql = R"(ALTER TABLE LIB ALTER COLUMN EMPLEADO TYPE char(20) COLLATE "default", )"
                     R"(ALTER COLUMN N_PRESTAMO TYPE varchar(20) COLLATE "default";)"
                     R"(ALTER TABLE BALANCES ALTER COLUMN N_PRESTAMO TYPE char(20) COLLATE "default";)"},
    // Employee codes with leading zeros and blanks against LIB's integers,
    // loan numbers in another case against its citext (made in the test's
    // schema, one test at a time on the server, and dropped with it).
    {.what = "integer employees and citext loan numbers",
     .sqlite_sql = "UPDATE MSP SET EMPLEADO = substr(EMPLEADO, 2); UPDATE LIB SET EMPLEADO = substr(EMPLEADO, 2);"
                   "UPDATE MSP SET EMPLEADO = ' ' || EMPLEADO WHERE rowid % 5 = 0;"
                   "UPDATE LIB SET N_PRESTAMO = lower(N_PRESTAMO) WHERE rowid % 7 = 0;",
     .postgres_sql =
         "SET lock_timeout = '100s'; SELECT pg_advisory_lock(hashtext('tarvos citext'));"
         "CREATE EXTENSION citext; ALTER TABLE LIB ALTER COLUMN EMPLEADO TYPE integer USING EMPLEADO::integer, "
         "ALTER COLUMN N_PRESTAMO TYPE citext;"},
    {.what = "ledger rows and balances that cannot be read",
     .sqlite_sql = "UPDATE LIB SET VALOR = 9e999 WHERE rowid % 53 = 0;"
                   "UPDATE BALANCES SET BALANCE = -9e999 WHERE rowid % 61 = 0;",
     .skip_invalid = true},
};

void PrintTo(const ReadAheadPayroll& payroll, std::ostream* out) { *out << payroll.what; }

std::vector<std::tuple<ReadAheadPayroll, Engine>> on_both_engines() {
  std::vector<std::tuple<ReadAheadPayroll, Engine>> runs;
  for (const ReadAheadPayroll& p : payrolls) {
    if (p.postgres_sql.empty()) runs.emplace_back(p, Engine::sqlite);
    runs.emplace_back(p, Engine::postgres);
  }
  return runs;
}

// The loans the summary says went by the statement path.
struct StatementPath {
  long long ledger = -1, computed = -1, balances = -1;
};

StatementPath statement_path(const std::string& err) {
  StatementPath counted;
  static const std::regex line(
      "\n  ledger of ([0-9]+) loans? and balances of ([0-9]+) loans? asked of the database one by one, of ([0-9]+) "
      "computed");
  std::smatch found;
  if (std::regex_search(err, found, line)) {
    counted.ledger = std::stoll(found[1]);
    counted.balances = std::stoll(found[2]);
    counted.computed = std::stoll(found[3]);
  }
  return counted;
}

struct Liquidated {
  std::vector<std::string> tab_n;
  std::string csv, trace;
  StatementPath by_statement;
  std::vector<std::string> skipped;  // the lines that list the loans skipped
};

class ReadAhead : public testing::TestWithParam<std::tuple<ReadAheadPayroll, Engine>> {};

TEST_P(ReadAhead, GivesTheRowsCsvAndTraceOfTheRunStatementByStatement) {
  const auto& [payroll, engine] = GetParam();
  BothEngines both;
  const Outcome made = both.folder.tarvos({"init", "--synthetic", "3000", "--seed", "11", both.sqlite_path()});
  ASSERT_EQ(made.status, 0) << made.err;
  if (!payroll.sqlite_sql.empty()) Payroll(both.sqlite_path()).exec(payroll.sqlite_sql);
  if (engine == Engine::postgres) {
    if (!payroll.postgres_sql.empty()) both.pg.exec(payroll.postgres_sql);
    both.copy_to_postgres();
  }
  ASSERT_FALSE(HasFailure());

  const auto liquidate = [&](const std::string& threads, bool read_ahead) {
    const std::string name = "threads-" + threads + (read_ahead ? "-ahead" : "-by-statement");
    std::vector<std::string> more = {"--threads", threads,       "--csv",    name + ".csv",
                                     "--trace",   name + ".txt", "--verbose"};
    if (payroll.skip_invalid) more.push_back("--skip-invalid");
    std::map<std::string, std::string> env;
    if (!read_ahead) env["TARVOS_TEST_NO_READ_AHEAD"] = "1";
    const Outcome run =
        both.folder.tarvos(liquidate_args(both.database(engine), "2023-03", "M", more), env, Command::with_test_hooks);
    EXPECT_EQ(run.status, 0) << name << "\n" << run.err;
    Liquidated result{both.tab_n(engine),
                      read_file(both.folder.file(name + ".csv")),
                      read_file(both.folder.file(name + ".txt")),
                      statement_path(run.err),
                      {}};
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);)
      if (line.find("loan '") != std::string::npos) result.skipped.push_back(line);
    EXPECT_GE(result.by_statement.ledger, 0) << name << "\n" << run.err;
    return result;
  };

  const Liquidated by_statement = liquidate("1", false);
  EXPECT_GT(by_statement.tab_n.size(), 3000u);
  EXPECT_FALSE(by_statement.trace.empty());
  EXPECT_EQ(by_statement.skipped.empty(), !payroll.skip_invalid);
  // Without the read-ahead every loan's statements go to the database.
  EXPECT_EQ(by_statement.by_statement.ledger, by_statement.by_statement.computed);
  EXPECT_EQ(by_statement.by_statement.balances, by_statement.by_statement.computed);
  for (const auto& [threads, read_ahead] : {std::pair("1", true), std::pair("8", true), std::pair("8", false)}) {
    const Liquidated run = liquidate(threads, read_ahead);
    const std::string name = std::string(threads) + (read_ahead ? " threads read ahead" : " threads by statement");
    EXPECT_EQ(run.tab_n, by_statement.tab_n) << name;
    EXPECT_EQ(run.csv, by_statement.csv) << name;
    EXPECT_EQ(run.trace, by_statement.trace) << name;
    EXPECT_EQ(run.skipped, by_statement.skipped) << name;
    EXPECT_EQ(run.by_statement.computed, by_statement.by_statement.computed) << name;
    if (!read_ahead) {
      EXPECT_EQ(run.by_statement.ledger, by_statement.by_statement.ledger) << name;
      EXPECT_EQ(run.by_statement.balances, by_statement.by_statement.balances) << name;
    } else if (engine == Engine::sqlite) {
      // SQLite reads nothing ahead: every loan goes by the statement path.
      EXPECT_EQ(run.by_statement.ledger, run.by_statement.computed) << name;
      EXPECT_EQ(run.by_statement.balances, run.by_statement.computed) << name;
    } else {
      // A window's loans cost a statement or two; what goes by the statement
      // path is what the rows read ahead cannot answer exactly.
      EXPECT_LT(run.by_statement.ledger * 4, by_statement.by_statement.ledger) << name;
      EXPECT_LT(run.by_statement.balances * 4, by_statement.by_statement.balances) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothEngines, ReadAhead, testing::ValuesIn(on_both_engines()), test_support::PrintedName());

}  // namespace
}  // namespace payroll_test
