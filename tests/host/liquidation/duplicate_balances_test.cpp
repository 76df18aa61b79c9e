// Balances that BALANCES holds more than once: rows whose keys (CONCEPT,
// N_PRESTAMO) differ only in letter case or trailing blanks, or not at all
// in a table without its key.  The balance look-up would take whichever
// comes first in the table's order, so every loan whose look-up meets such
// a key is a bad loan on both engines: listed by loan with the key and the
// number of rows, nothing written (TAB_N keeps the previous run's rows); a
// dry run and explain refuse it alike; with --skip-invalid exactly those
// loans get no rows.  A duplicate that no loan of the run reads refuses
// nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "postgres_payroll.h"
#include "printed_name.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;

// The narrowings of the run's loans that a case may ask for.
enum class Scope { all, employee_e1, employee_e2, shard_of_e1 };

struct HostileBalances {
  const char* what;
  std::string before = {};        // before the previous run, on both engines
  std::string sql = {};           // after it
  std::string postgres_sql = {};  // instead of `sql` on PostgreSQL, when given
  // BALANCES made anew on PostgreSQL before the payroll is copied in, as
  // another program makes it; given, the case is PostgreSQL's alone.
  std::string postgres_balances = {};
  bool keyless = false;  // BALANCES without its key
  Scope scope = Scope::all;
  std::vector<std::string> listed = {};   // the listing of bad loans, line by line
  std::vector<std::string> skipped = {};  // "EMPLEADO|N_PRESTAMO" of the previous rows that --skip-invalid drops
};

const std::string twice =
    " 2 times (the same concept and loan number once trailing blanks and letter case are ignored)";
const std::string k01_p3 = "employee 'E2' loan 'P3': BALANCES holds the balance of the concept 'K01' and the loan 'P3'";

const HostileBalances hostile_balances[] = {
    {.what = "a copy in lower case",
     .sql = "INSERT INTO BALANCES VALUES ('k01', 'p3', 1)",
     .listed = {k01_p3 + twice},
     .skipped = {"E2|P3"}},
    {.what = "a copy with trailing blanks",
     .sql = "INSERT INTO BALANCES VALUES ('K02 ', 'P4  ', 1)",
     .listed = {"employee 'E2' loan 'P4': BALANCES holds the balance of the concept 'K02' and the loan 'P4'" + twice},
     .skipped = {"E2|P4"}},
    {.what = "a copy in lower case with trailing blanks",
     .sql = "INSERT INTO BALANCES VALUES ('k01 ', 'p1  ', 5)",
     .listed = {"employee 'E1' loan 'P1': BALANCES holds the balance of the concept 'K01' and the loan 'P1'" + twice},
     .skipped = {"E1|P1"}},
    {.what = "three copies",
     .sql = "INSERT INTO BALANCES VALUES ('K01 ', 'P5', 1), ('k01', 'p5', 2)",
     .listed = {"employee 'E3' loan 'P5': BALANCES holds the balance of the concept 'K01' and the loan 'P5' 3 times"},
     .skipped = {"E3|P5"}},
    {.what = "the same key twice in a table without its key",
     .sql = "INSERT INTO BALANCES VALUES ('K02', 'P2', 299)",
     .keyless = true,
     .listed = {"employee 'E1' loan 'P2': BALANCES holds the balance of the concept 'K02' and the loan 'P2'" + twice},
     .skipped = {"E1|P2"}},
    // The loan's own number is folded as the look-up folds it.
    {.what = "a loan number stored in lower case with a blank",
     .sql = "UPDATE MSP SET N_PRESTAMO = 'p4 ' WHERE N_PRESTAMO = 'P4'; INSERT INTO BALANCES VALUES ('k02', 'p4', 1)",
     .listed = {"employee 'E2' loan 'p4 ': BALANCES holds the balance of the concept 'K02' and the loan 'P4'" + twice},
     .skipped = {"E2|P4"}},
    {.what = "a loan bad for another reason too",
     .sql = "UPDATE MSP SET I = 9e999 WHERE N_PRESTAMO = 'P3'; INSERT INTO BALANCES VALUES ('k01', 'P3', 1)",
     .postgres_sql =
         "UPDATE MSP SET I = 'Infinity' WHERE N_PRESTAMO = 'P3'; INSERT INTO BALANCES VALUES ('k01', 'P3', 1)",
     .listed = {"employee 'E2' loan 'P3': MSP.I is not a finite number; BALANCES holds the balance of the concept "
                "'K01' and the loan 'P3'" +
                twice},
     .skipped = {"E2|P3"}},
    {.what = "the run narrowed to the employee whose loan reads it",
     .sql = "INSERT INTO BALANCES VALUES ('k01', 'p3', 1)",
     .scope = Scope::employee_e2,
     .listed = {k01_p3 + twice},
     .skipped = {"E2|P3"}},
    {.what = "PostgreSQL char(n) keys in the database's collation, in another case",
     .sql = "INSERT INTO BALANCES VALUES ('k01', 'p3', 1)",
     .postgres_balances =
         R"(DROP TABLE BALANCES; CREATE TABLE BALANCES (CONCEPT char(10) COLLATE "default", )"
         R"(N_PRESTAMO char(20) COLLATE "default", BALANCE double precision, PRIMARY KEY (CONCEPT, N_PRESTAMO)))",
     .listed = {k01_p3 + twice},
     .skipped = {"E2|P3"}},
    // Duplicates that no loan of the run reads.
    {.what = "duplicates under concepts no loan of that number uses",
     .sql = "INSERT INTO BALANCES VALUES ('K09', 'P1', 1), ('k09 ', 'P1', 2), ('K02', 'P1', 3), ('k02', 'p1', 4)"},
    {.what = "a duplicate that only another employee's loan reads",
     .sql = "INSERT INTO BALANCES VALUES ('k01', 'p3', 1)",
     .scope = Scope::employee_e1},
    {.what = "a duplicate that only a loan of another shard reads",
     .sql = "INSERT INTO BALANCES VALUES ('k01', 'p3', 1)",
     .scope = Scope::shard_of_e1},
    {.what = "rows whose keys are NULL, which no look-up finds",
     .sql = "INSERT INTO BALANCES VALUES ('K01', NULL, 1), ('K01', NULL, 2), (NULL, 'P1', 3), (NULL, 'P1', 4)",
     .keyless = true},
    // Only ASCII letters are folded: n with a tilde in either case are two keys.
    {.what = "a letter beyond ASCII in the other case",
     .before = "UPDATE MSP SET N_PRESTAMO = 'P\xc3\xb1' WHERE N_PRESTAMO = 'P3';"
               "UPDATE BALANCES SET N_PRESTAMO = 'P\xc3\xb1' WHERE N_PRESTAMO = 'P3'",
     .sql = "INSERT INTO BALANCES VALUES ('K01', 'P\xc3\x91', 1)"},
};

void PrintTo(const HostileBalances& data, std::ostream* out) { *out << data.what; }

std::vector<std::tuple<HostileBalances, Engine>> on_both_engines() {
  std::vector<std::tuple<HostileBalances, Engine>> runs;
  for (const HostileBalances& c : hostile_balances) {
    if (c.postgres_balances.empty()) runs.emplace_back(c, Engine::sqlite);
    runs.emplace_back(c, Engine::postgres);
  }
  return runs;
}

// "K/N": a shard that holds the employee E1 and not E2.
std::string shard_of_e1() {
  for (unsigned count = 2;; ++count)
    if (documented_shard("E1", count) != documented_shard("E2", count))
      return std::to_string(documented_shard("E1", count)) + "/" + std::to_string(count);
}

std::vector<std::string> scope_args(Scope scope) {
  switch (scope) {
    case Scope::all: return {};
    case Scope::employee_e1: return {"--employee", "E1"};
    case Scope::employee_e2: return {"--employee", "E2"};
    case Scope::shard_of_e1: return {"--shard", shard_of_e1()};
  }
  return {};
}

// The small payroll on `engine`, BALANCES made as the case asks.
void fill(BothEngines& both, Engine engine, const HostileBalances& data) {
  Payroll sqlite(both.sqlite_path());
  fill_small_payroll(sqlite);
  if (data.keyless)
    sqlite.exec(
        "CREATE TABLE BALANCES_ROWS AS SELECT * FROM BALANCES; DROP TABLE BALANCES;"
        "ALTER TABLE BALANCES_ROWS RENAME TO BALANCES");
  if (engine == Engine::postgres) {
    if (!data.postgres_balances.empty()) both.pg.exec(data.postgres_balances);
    if (data.keyless)
      both.pg.exec(
          "ALTER TABLE BALANCES DROP CONSTRAINT balances_pkey, ALTER COLUMN CONCEPT DROP NOT NULL, "
          "ALTER COLUMN N_PRESTAMO DROP NOT NULL");
    both.copy_to_postgres();
  }
}

// The lines of a listing of bad loans ("  employee ...").
std::vector<std::string> listed_loans(const std::string& err) {
  std::vector<std::string> lines;
  for (std::size_t at = err.find("\n  employee "); at != std::string::npos; at = err.find("\n  employee ", at + 1))
    lines.push_back(err.substr(at + 3, err.find('\n', at + 1) - at - 3));
  return lines;
}

// Each listed line begins with the expected one (the message goes on to
// say why the loan cannot be liquidated), and no other loan is listed.
void expect_listing(const std::string& err, const std::vector<std::string>& expected) {
  const std::vector<std::string> lines = listed_loans(err);
  ASSERT_EQ(lines.size(), expected.size()) << err;
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << err;
}

class DuplicateBalances : public testing::TestWithParam<std::tuple<HostileBalances, Engine>> {};

TEST_P(DuplicateBalances, RefuseEveryLoanThatReadsThemAndNoOther) {
  const auto& [data, engine] = GetParam();
  BothEngines both;
  fill(both, engine, data);
  ASSERT_FALSE(HasFailure());
  const std::string database = both.database(engine);
  if (!data.before.empty()) both.exec(engine, data.before);
  const Outcome previous_run = both.folder.tarvos(liquidate_args(database, "2021-01", "M"));
  ASSERT_EQ(previous_run.status, 0) << previous_run.err;
  const std::vector<std::string> previous = both.tab_n(engine);
  both.exec(engine, engine == Engine::postgres && !data.postgres_sql.empty() ? data.postgres_sql : data.sql);
  ASSERT_FALSE(HasFailure());
  const std::vector<std::string> scope = scope_args(data.scope);
  const auto with = [&scope](std::vector<std::string> more) {
    more.insert(more.end(), scope.begin(), scope.end());
    return more;
  };

  const Outcome run = both.folder.tarvos(liquidate_args(database, "2021-01", "M", with({"--threads", "3"})));
  expect_listing(run.err, data.listed);
  if (data.listed.empty()) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(both.tab_n(engine), tab_n_without(previous, data.skipped));
    return;
  }
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_THAT(run.err, HasSubstr("cannot be liquidated; nothing was written"));
  EXPECT_EQ(both.tab_n(engine), previous);

  const Outcome dry = both.folder.tarvos(liquidate_args(database, "2021-01", "M", with({"--dry-run"})));
  EXPECT_EQ(dry.status, run.status);
  EXPECT_EQ(dry.err, run.err);

  // explain lists each bad loan of its employee as the run does.
  for (const std::string& line : listed_loans(run.err)) {
    const std::string employee = line.substr(10, line.find('\'', 10) - 10);
    const Outcome explained =
        both.folder.tarvos({"explain", database, "--period", "2021-01", "--payroll-type", "M", "--employee", employee});
    EXPECT_EQ(explained.status, 1) << explained.err;
    EXPECT_THAT(explained.err, HasSubstr("\n  " + line + "\n"));
  }
  EXPECT_EQ(both.tab_n(engine), previous);

  const Outcome skipping =
      both.folder.tarvos(liquidate_args(database, "2021-01", "M", with({"--threads", "3", "--skip-invalid"})));
  ASSERT_EQ(skipping.status, 0) << skipping.err;
  expect_listing(skipping.err, data.listed);
  EXPECT_EQ(both.tab_n(engine), tab_n_without(previous, data.skipped));
}

INSTANTIATE_TEST_SUITE_P(BothEngines, DuplicateBalances, testing::ValuesIn(on_both_engines()),
                         test_support::PrintedName());

}  // namespace
}  // namespace payroll_test
