// N hosts with --shard K/N liquidate one payroll together: each replaces only
// its shard's rows, and when all have run TAB_N is what one host's run gives.
#include <gtest/gtest.h>

#include <set>

#include "postgres_payroll.h"

namespace payroll_test {
namespace {

constexpr unsigned shards = 4;

// The employee codes of TAB_N, in the order of Payroll::tab_n_sql.
std::vector<std::string> employees_of_rows(BothEngines& both, Engine engine) {
  return both.rows(engine, "SELECT EMPLEADO FROM TAB_N ORDER BY CPR_ID, TNM_ID, EMPLEADO, N_PRESTAMO, SEQ");
}

class Shards : public testing::TestWithParam<Engine> {};

TEST_P(Shards, EachShardReplacesOnlyItsRowsAndAllShardsMakeOneRun) {
  const Engine engine = GetParam();
  BothEngines both;
  write_random_payroll(both.sqlite_path(), 23, 400);
  if (engine == Engine::postgres) both.copy_to_postgres();
  ASSERT_FALSE(HasFailure());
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
    EXPECT_NE(run.err.find("shard " + shard), std::string::npos) << run.err;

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

TEST(ShardArgument, RefusedBeforeTheDatabaseIsOpened) {
  BothEngines both;
  Payroll sqlite(both.sqlite_path());
  fill_small_payroll(sqlite);
  for (const char* shard : {"0/0", "5/4", "x", "0/4", "2/"}) {
    const Outcome run = both.folder.tarvos(liquidate_args(both.sqlite_path(), "2021-01", "M", {"--shard", shard}));
    EXPECT_EQ(run.status, 2) << shard;
    EXPECT_NE(run.err.find(std::string("--shard: the shard '") + shard + "'"), std::string::npos) << run.err;
    EXPECT_TRUE(sqlite.tab_n().empty());
  }
}

}  // namespace
}  // namespace payroll_test
