// Employee codes and loan numbers that would change the ledger statement if
// they reached it as SQL text (quotes, backslashes, a statement terminator,
// a comment, parameter and dollar signs, bytes beyond ASCII) reach it only
// as literals: LIB is still there, and every loan sums exactly its own
// ledger rows, as the same payroll with plain codes does.
#include <gtest/gtest.h>

#include <utility>

#include "postgres_payroll.h"

namespace payroll_test {
namespace {

// Plain code -> hostile code, each at most the 20 characters the fields hold.
const std::pair<std::string, std::string> employees[] = {
    {"E1", "';DROP TABLE LIB;--"},
    {"E2", "O'Brien\\"},
    {"E3",
     "\xc3\x91"
     "and\xc3\xba' OR '1'='1"},
};
const std::pair<std::string, std::string> loans[] = {
    {"P1", "P1' OR 'x'='x"},
    {"P2", "\\'; $1 $$"},
    {"P3", "P3\\' --"},
};

// The text as a literal of the test's own SQL (both engines read '' as a quote
// and a backslash as itself).
std::string literal(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Renames codes in every table that holds them.
void rename(BothEngines& both, Engine engine, bool to_hostile) {
  for (const auto& [plain, hostile] : employees) {
    const auto& [from, to] = to_hostile ? std::pair(plain, hostile) : std::pair(hostile, plain);
    for (const char* table : {"MSP", "LIB", "TAB_N"})
      both.exec(engine, std::string("UPDATE ") + table + " SET EMPLEADO = " + literal(to) +
                            " WHERE EMPLEADO = " + literal(from));
  }
  for (const auto& [plain, hostile] : loans) {
    const auto& [from, to] = to_hostile ? std::pair(plain, hostile) : std::pair(hostile, plain);
    for (const char* table : {"MSP", "LIB", "BALANCES", "TAB_N"})
      both.exec(engine, std::string("UPDATE ") + table + " SET N_PRESTAMO = " + literal(to) +
                            " WHERE N_PRESTAMO = " + literal(from));
  }
}

// The small payroll, plus ledger rows that a broken WHERE would add to a
// loan's payments: rows of other employees under the same loan numbers.
void fill(BothEngines& both) {
  Payroll sqlite(both.sqlite_path());
  fill_small_payroll(sqlite);
  sqlite.exec(R"sql(
    INSERT INTO LIB VALUES ('DECOY', 'P1', '2021-01-08', 50000, 0, 'D1'), ('DECOY', 'P3', '2021-01-08', 40000, 0, 'D2'),
                           ('E2', 'P1', '2021-01-09', 30000, 0, 'D3'), ('E1', 'P3', '2021-01-09', 20000, 0, 'D4');
    INSERT INTO LIB VALUES ('E2', 'P3', '2021-01-04', 250, 50, 'R3');
  )sql");
}

class HostileCodes : public testing::TestWithParam<Engine> {};

TEST_P(HostileCodes, ReachTheLedgerQueryOnlyAsLiterals) {
  const Engine engine = GetParam();
  // The same payroll with plain codes: what every loan must come to.
  BothEngines plain;
  fill(plain);
  if (engine == Engine::postgres) plain.copy_to_postgres();
  ASSERT_EQ(plain.folder.tarvos(liquidate_args(plain.database(engine), "2021-01", "M")).status, 0);
  const std::vector<std::string> expected = plain.tab_n(engine);
  ASSERT_FALSE(expected.empty());

  BothEngines hostile;
  fill(hostile);
  rename(hostile, Engine::sqlite, true);
  if (engine == Engine::postgres) hostile.copy_to_postgres();
  ASSERT_FALSE(HasFailure());
  const std::vector<std::string> ledger =
      hostile.rows(engine, "SELECT * FROM LIB ORDER BY EMPLEADO, N_PRESTAMO, FECHA");
  ASSERT_EQ(hostile.rows(engine, "SELECT count(*) FROM MSP WHERE EMPLEADO = " + literal(employees[0].second)).front(),
            "2");

  const Outcome run =
      hostile.folder.tarvos(liquidate_args(hostile.database(engine), "2021-01", "M", {"--threads", "2"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(hostile.rows(engine, "SELECT * FROM LIB ORDER BY EMPLEADO, N_PRESTAMO, FECHA"), ledger);
  EXPECT_EQ(hostile.rows(engine, "SELECT count(DISTINCT EMPLEADO) FROM TAB_N").front(), "3");
  rename(hostile, engine, false);
  EXPECT_EQ(hostile.tab_n(engine), expected);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, HostileCodes, testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& info) { return engine_name(info.param); });

}  // namespace
}  // namespace payroll_test
