// A run replaces the TAB_N rows of its scope (its period and payroll type,
// and with --employee or --shard only those employees) and no other row; a
// diff or a report reads the rows of its period and payroll type alone.  The
// scope's codes hold LIKE's wildcards and the rows around them codes that
// differ from the scope's only in letter case, a trailing blank, a character
// where a wildcard stands or a quote: a comparison made case-blind, blank-blind
// or by LIKE, or a filter left out, takes or drops one of them, and every row
// outside the scope must keep its bytes and its VALOR bits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "postgres_payroll.h"

namespace payroll_test {
namespace {

// The scope's codes: the small payroll's period, payroll type and first
// employee renamed.
const std::string period = "Q1_%";
const std::string payroll_type = "M_";
const std::string employee = "E_1%";

// Codes that are not the scope's, yet equal to it but for case, a trailing
// blank, a character that LIKE's wildcards match, or a quote.
const std::vector<std::string> other_periods = {"q1_%", "Q1_% ", "Q1x%", "Q1_%'", "Q1_", "Q1_%x"};
const std::vector<std::string> other_payroll_types = {"m_", "M_ ", "MX", "M_'", "M"};
const std::vector<std::string> other_employees = {"e_1%", "E_1% ", "EX1%", "E_1%'", "E_1"};

std::string literal(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// A dumped TAB_N row's field `n` (CPR_ID|TNM_ID|EMPLEADO|N_PRESTAMO|SEQ|CPTO|VALOR).
std::string field(const std::string& row, int n) {
  std::size_t begin = 0;
  for (int i = 0; i < n; ++i) begin = row.find('|', begin) + 1;
  return row.substr(begin, row.find('|', begin) - begin);
}

std::vector<std::string> sorted(std::vector<std::string> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The small payroll in the scope's codes, on `engine`.
void fill(BothEngines& both, Engine engine) {
  Payroll sqlite(both.sqlite_path());
  fill_small_payroll(sqlite);
  sqlite.exec("UPDATE CPR SET ID = " + literal(period) + "; UPDATE TNM SET ID = " + literal(payroll_type) +
              "; UPDATE MSP SET EMPLEADO = " + literal(employee) + " WHERE EMPLEADO = 'E1'" +
              "; UPDATE LIB SET EMPLEADO = " + literal(employee) + " WHERE EMPLEADO = 'E1'" +
              "; INSERT INTO CPR VALUES ('Q0', '2020-12-01', '2020-12-31')");
  if (engine == Engine::postgres) both.copy_to_postgres();
}

// The keys (CPR_ID, TNM_ID, EMPLEADO, N_PRESTAMO as SQL) of TAB_N rows of
// other periods and payroll types beside the scope's.
std::vector<std::string> other_scopes_keys() {
  std::vector<std::string> keys;
  for (const std::string& p : other_periods)
    for (const char* e : {"E2", "E_1%"})
      keys.push_back(literal(p) + ", " + literal(payroll_type) + ", '" + e + "', 'P1'");
  for (const std::string& t : other_payroll_types)
    for (const char* e : {"E2", "E_1%"}) keys.push_back(literal(period) + ", " + literal(t) + ", '" + e + "', 'P1'");
  return keys;
}

// Those of the scope's period and payroll type that a run narrowed to the
// scope's employee must leave: other employees' rows; and a loan no longer
// in MSP, of that employee and of others.
std::vector<std::string> other_employees_keys() {
  std::vector<std::string> keys;
  for (const std::string& e : other_employees)
    keys.push_back(literal(period) + ", " + literal(payroll_type) + ", " + literal(e) + ", 'P1'");
  for (const char* e : {"E_1%", "E2", "E3"})
    keys.push_back(literal(period) + ", " + literal(payroll_type) + ", '" + e + "', 'GONE'");
  return keys;
}

// One row a key, each with a VALOR of its own.
void insert_rows(BothEngines& both, Engine engine, const std::vector<std::string>& keys) {
  std::string values;
  for (std::size_t i = 0; i < keys.size(); ++i)
    values += (i ? ", (" : "(") + keys[i] + ", 1, 'K01', " + std::to_string(i + 1) + " * 0.1)";
  both.exec(engine, "INSERT INTO TAB_N VALUES " + values);
}

struct Narrowing {
  const char* name;
  bool by_employee;
  bool by_shard;
};

void PrintTo(const Narrowing& narrowing, std::ostream* out) { *out << narrowing.name; }

const Narrowing narrowings[] = {
    {"the_whole_payroll_type", false, false},
    {"one_employee", true, false},
    {"one_shard", false, true},
};

// A shard count that puts the scope's employee apart from E2 and E3.
unsigned shard_count() {
  for (unsigned n = 2;; ++n)
    if (documented_shard(employee, n) != documented_shard("E2", n) &&
        documented_shard(employee, n) != documented_shard("E3", n))
      return n;
}

class RowsOutsideTheScope : public testing::TestWithParam<std::tuple<Narrowing, Engine>> {};

TEST_P(RowsOutsideTheScope, KeepTheirBitsAndTheScopesRowsAreTheRunsAlone) {
  const auto& [narrowing, engine] = GetParam();
  BothEngines both;
  fill(both, engine);
  ASSERT_FALSE(HasFailure());
  const unsigned shards = shard_count();
  const unsigned shard = documented_shard(employee, shards);
  std::vector<std::string> more = {"--threads", "2"};
  if (narrowing.by_employee) more.insert(more.end(), {"--employee", employee});
  if (narrowing.by_shard) more.insert(more.end(), {"--shard", std::to_string(shard) + "/" + std::to_string(shards)});
  const std::vector<std::string> args = liquidate_args(both.database(engine), period, payroll_type, more);

  // The rows the run writes, from a TAB_N it finds empty.
  Outcome run = both.folder.tarvos(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> written = both.tab_n(engine);
  ASSERT_FALSE(written.empty());
  if (!narrowing.by_employee && !narrowing.by_shard) {
    ASSERT_THAT(written, testing::Contains(testing::HasSubstr("|E2|")));
  }

  // The period's own rows as a previous run left them, and rows around them.
  both.exec(engine, "UPDATE TAB_N SET VALOR = -1.25");
  insert_rows(both, engine, other_scopes_keys());
  insert_rows(both, engine, other_employees_keys());
  const std::vector<std::string> before = both.tab_n(engine);
  const auto in_scope = [&](const std::string& row) {
    const std::string code = field(row, 2);
    return field(row, 0) == period && field(row, 1) == payroll_type && (!narrowing.by_employee || code == employee) &&
           (!narrowing.by_shard || documented_shard(code, shards) == shard);
  };
  std::vector<std::string> expected = written;
  int kept = 0, replaced = 0;
  for (const std::string& row : before) {
    if (in_scope(row)) {
      ++replaced;
    } else {
      expected.push_back(row);
      ++kept;
    }
  }
  ASSERT_GT(replaced, static_cast<int>(written.size()));  // the stale rows and a loan gone
  ASSERT_GT(kept, 20);

  run = both.folder.tarvos(args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(sorted(both.tab_n(engine)), sorted(expected));
}

INSTANTIATE_TEST_SUITE_P(BothEngines, RowsOutsideTheScope,
                         testing::Combine(testing::ValuesIn(narrowings),
                                          testing::Values(Engine::sqlite, Engine::postgres)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  engine_name(std::get<1>(info.param));
                         });

// A diff and a report of the scope read its rows alone: with rows of other
// periods and payroll types beside them, each writes what it writes without.
class ResultsOfTheScope : public testing::TestWithParam<Engine> {};

TEST_P(ResultsOfTheScope, AreReadWithoutTheRowsAroundIt) {
  const Engine engine = GetParam();
  BothEngines both;
  fill(both, engine);
  ASSERT_FALSE(HasFailure());
  const std::string database = both.database(engine);
  ASSERT_EQ(both.folder.tarvos(liquidate_args(database, period, payroll_type)).status, 0);
  // The previous period: the same rows, each amount a little higher, one loan fewer.
  both.exec(engine,
            "INSERT INTO TAB_N SELECT 'Q0', TNM_ID, EMPLEADO, N_PRESTAMO, SEQ, CPTO, VALOR + 0.5 FROM TAB_N "
            "WHERE EMPLEADO <> 'E3'");
  const std::vector<std::string> diff = {"diff", database,         "--from",     "Q0",    "--to",
                                         period, "--payroll-type", payroll_type, "--csv", "-"};
  const std::vector<std::string> report = {"report",         database,     "--period", period,
                                           "--payroll-type", payroll_type, "-o",       "-"};
  const Outcome diff_alone = both.folder.tarvos(diff);
  const Outcome report_alone = both.folder.tarvos(report);
  ASSERT_EQ(diff_alone.status, 0) << diff_alone.err;
  ASSERT_EQ(report_alone.status, 0) << report_alone.err;
  ASSERT_THAT(diff_alone.out, testing::HasSubstr("appeared,E3,"));

  insert_rows(both, engine, other_scopes_keys());
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(both.folder.tarvos(diff).out, diff_alone.out);
  EXPECT_EQ(both.folder.tarvos(report).out, report_alone.out);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, ResultsOfTheScope, testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& info) { return engine_name(info.param); });

}  // namespace
}  // namespace payroll_test
