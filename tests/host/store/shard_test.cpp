// N hosts with --shard K/N liquidate one payroll together: each replaces only
// its shard's rows, and when all have run TAB_N is what one host's run gives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>

#include "host/store/postgres/payroll_store.h"
#include "outside/engines/lock_wait.h"
#include "postgres_payroll.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;

constexpr unsigned shards = 4;

// The employee codes of TAB_N, in the order of Payroll::tab_n_sql.
std::vector<std::string> employees_of_rows(BothEngines& both, Engine engine) {
  return both.rows(engine, "SELECT EMPLEADO FROM TAB_N ORDER BY CPR_ID, TNM_ID, EMPLEADO, N_PRESTAMO, SEQ");
}

class Shards : public testing::TestWithParam<Engine> {};

TEST_P(Shards, EachShardReplacesOnlyItsRowsAndAllShardsMakeOneRun) {
  const Engine engine = GetParam();
  BothEngines both;
  ASSERT_TRUE(both.random_payroll(engine, 23, 400));
  const std::string database = both.database(engine);

  ASSERT_EQ(both.folder.tarvos(liquidate_args(database, "P", "T", {"--trace", "whole.trace"})).status, 0);
  const std::vector<std::string> whole = both.tab_n(engine);
  const std::vector<std::string> employees = employees_of_rows(both, engine);
  ASSERT_GT(whole.size(), 50u);

  // Every row marked stale: a shard's run must replace exactly its own.
  both.exec(engine, "UPDATE TAB_N SET VALOR = -1");
  const std::vector<std::string> stale = both.tab_n(engine);
  ASSERT_EQ(stale.size(), whole.size());

  std::string traces;
  for (unsigned k = 1; k <= shards; ++k) {
    const std::string shard = std::to_string(k) + "/" + std::to_string(shards);
    const Outcome run = both.folder.tarvos(
        liquidate_args(database, "P", "T", {"--shard", shard, "--threads", "3", "--trace", "shard.trace"}));
    ASSERT_EQ(run.status, 0) << shard << ": " << run.err;
    EXPECT_THAT(run.err, HasSubstr("shard " + shard));

    std::vector<std::string> expected;
    std::set<std::string> replaced;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      const bool done = documented_shard(employees[i], shards) <= k;
      expected.push_back(done ? whole[i] : stale[i]);
      if (documented_shard(employees[i], shards) == k) replaced.insert(employees[i]);
    }
    EXPECT_FALSE(replaced.empty()) << "shard " << shard << " holds no employee of this payroll";
    EXPECT_EQ(both.tab_n(engine), expected) << "after shard " << shard;
  }
  EXPECT_EQ(both.tab_n(engine), whole);
  // The shards' traces together hold every loan's trace lines, shard by shard.
  EXPECT_EQ(read_file(both.folder.file("shard.trace")).size(), read_file(both.folder.file("whole.trace")).size());
}

// A shard of a payroll with no employee in it liquidates nothing and leaves
// every row alone; the same run without --shard would have replaced them.
TEST_P(Shards, ShardWithoutEmployeesLeavesEveryRow) {
  const Engine engine = GetParam();
  BothEngines both;
  Payroll sqlite(both.sqlite_path());
  fill_small_payroll(sqlite);
  if (engine == Engine::postgres) both.copy_to_postgres();
  ASSERT_FALSE(HasFailure());
  const std::string database = both.database(engine);
  ASSERT_EQ(both.folder.tarvos(liquidate_args(database, "2021-01", "M")).status, 0);
  both.exec(engine, "UPDATE TAB_N SET VALOR = -1");
  const std::vector<std::string> stale = both.tab_n(engine);

  // The small payroll's three employees; 64 shards leave most shards empty.
  std::set<unsigned> taken;
  for (const char* code : {"E1", "E2", "E3"}) taken.insert(documented_shard(code, 64));
  unsigned empty = 1;
  while (taken.count(empty)) ++empty;
  const Outcome run =
      both.folder.tarvos(liquidate_args(database, "2021-01", "M", {"--shard", std::to_string(empty) + "/64"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(both.tab_n(engine), stale);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, Shards, testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& info) { return engine_name(info.param); });

// A shard's run on PostgreSQL deletes its employees' previous rows a batch
// of employees a statement: with more employees than a batch holds, codes
// that an array's text must quote (quotes, backslashes, commas, braces,
// blanks) and a TAB_N of char(n) codes, exactly the rows of the shard's
// employees go, each compared as the column compares it.
TEST(ShardOnPostgres, DeletesExactlyItsEmployeesPreviousRows) {
  PostgresPayroll pg;
  PayrollFolder folder;
  ASSERT_EQ(folder.tarvos({"init", "--synthetic", "10", "--seed", "1", pg.uri()}).status, 0);
  pg.exec(
      "DROP TABLE TAB_N; CREATE TABLE TAB_N (CPR_ID char(12), TNM_ID char(4), EMPLEADO char(24), N_PRESTAMO char(12), "
      "SEQ integer, CPTO char(8), VALOR double precision, PRIMARY KEY (CPR_ID, TNM_ID, EMPLEADO, N_PRESTAMO, SEQ))");
  const char* const shapes[] = {"E%d", "E\"%d", "E\\%d", "E,%d", "{E%d}", "E %d", "e%d "};
  std::string rows;
  for (int i = 0; i < 3500; ++i) {
    char code[32];
    std::snprintf(code, sizeof code, shapes[i % 7], i);
    std::string quoted;
    for (const char c : std::string(code)) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    rows += std::string(rows.empty() ? "" : ",") + "('2023-03', 'M', '" + quoted + "', 'L', 1, 'K', 1)";
    rows += ",('2023-02', 'M', '" + quoted + "', 'L', 1, 'K', 1)";
  }
  pg.exec("INSERT INTO TAB_N VALUES " + rows);
  const std::vector<std::string> before = pg.rows("SELECT CPR_ID, rtrim(EMPLEADO) FROM TAB_N ORDER BY 1, 2");

  host::RunScope scope{"2023-03", "M", {}};
  scope.filter.shard = host::LoanShard{2, 3};
  {
    const std::unique_ptr<host::PayrollStore> store =
        host::open_postgres_payroll_store(pg.uri(), host::StoreAccess::existing);
    const std::unique_ptr<host::Liquidation> run =
        store->begin_liquidation(scope, std::chrono::milliseconds(outside::database_lock_wait_ms), {});
    run->delete_scope_rows();
    run->commit();
  }
  std::vector<std::string> expected;
  int deleted = 0;
  for (const std::string& row : before) {
    const bool goes = row.rfind("2023-03", 0) == 0 && documented_shard(row.substr(row.find('|') + 1), 3) == 2;
    if (goes)
      ++deleted;
    else
      expected.push_back(row);
  }
  EXPECT_GT(deleted, 1000);  // more than one statement's batch
  EXPECT_EQ(pg.rows("SELECT CPR_ID, rtrim(EMPLEADO) FROM TAB_N ORDER BY 1, 2"), expected);
}

// A shard's passes on PostgreSQL read from the server only its employees'
// loans, each code compared by its text without trailing blanks as the
// shard hashes it: with codes of char(n), codes an array's text must quote,
// and a loan without an employee, which every shard reads (and refuses).
TEST(ShardOnPostgres, ReadsTheLoansOfItsEmployeesAlone) {
  PostgresPayroll pg;
  PayrollFolder folder;
  ASSERT_EQ(folder.tarvos({"init", "--synthetic", "300", "--seed", "2", pg.uri()}).status, 0);
  pg.exec(
      "ALTER TABLE MSP DROP CONSTRAINT msp_pkey; ALTER TABLE MSP ALTER COLUMN EMPLEADO DROP NOT NULL;"
      "ALTER TABLE MSP ALTER COLUMN EMPLEADO TYPE char(30);"
      "UPDATE MSP SET EMPLEADO = CASE length(N_PRESTAMO) % 3 WHEN 0 THEN rtrim(EMPLEADO) || '\",\\' "
      "WHEN 1 THEN '{' || rtrim(EMPLEADO) || '}' ELSE EMPLEADO END;"
      "UPDATE MSP SET EMPLEADO = NULL WHERE N_PRESTAMO = (SELECT min(N_PRESTAMO) FROM MSP)");
  const std::vector<std::string> codes = pg.rows("SELECT coalesce(rtrim(EMPLEADO), '') FROM MSP");
  const std::unique_ptr<host::PayrollStore> store =
      host::open_postgres_payroll_store(pg.uri(), host::StoreAccess::existing);
  for (unsigned k = 1; k <= 3; ++k) {
    host::RunScope scope{"2023-03", "M", {}};
    scope.filter.shard = host::LoanShard{k, 3};
    const std::unique_ptr<host::Liquidation> run =
        store->begin_liquidation(scope, std::chrono::milliseconds(outside::database_lock_wait_ms), {});
    std::multiset<std::string> expected;
    for (const std::string& code : codes)
      if (documented_shard(code, 3) == k) expected.insert(code);
    for (const bool apart : {false, true}) {
      std::multiset<std::string> read;
      const std::unique_ptr<host::LoanCursor> cursor = apart ? run->loans_apart() : run->loans();
      for (host::LoanInput loan; cursor->next(loan);) {
        std::string code = loan.employee;
        while (!code.empty() && code.back() == ' ') code.pop_back();
        read.insert(code);
      }
      EXPECT_EQ(read, expected) << "shard " << k << (apart ? " apart" : "");
    }
  }
}

TEST(ShardArgument, RefusedBeforeTheDatabaseIsOpened) {
  BothEngines both;
  Payroll sqlite(both.sqlite_path());
  fill_small_payroll(sqlite);
  for (const char* shard : {"0/0", "5/4", "x", "0/4", "2/"}) {
    const Outcome run = both.folder.tarvos(liquidate_args(both.sqlite_path(), "2021-01", "M", {"--shard", shard}));
    EXPECT_EQ(run.status, 2) << shard;
    EXPECT_THAT(run.err, HasSubstr(std::string("--shard: the shard '") + shard + "'"));
    EXPECT_TRUE(sqlite.tab_n().empty());
  }
}

}  // namespace
}  // namespace payroll_test
