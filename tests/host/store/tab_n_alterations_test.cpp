// TAB_N altered by whoever keeps the payroll, so that the run's delete or
// inserts do not do what they say: a rule that keeps the deleted rows, a
// trigger that skips a delete or an insert, changes an amount or writes
// another row in the place of one, a row policy that hides employees from
// the role that runs, a rule that sends the rows elsewhere.  Each is found
// before the commit by what TAB_N then holds, and the run is refused with
// the one line that says what TAB_N did, the previous rows of the scope
// left as they were; alterations that change nothing the run wrote (a
// column of its own, a trigger that keeps the row, a policy that hides
// nothing) still liquidate.  On PostgreSQL a VALOR that would round the
// amounts is refused before anything is written, the dry run included.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "postgres_payroll.h"

namespace payroll_test {
namespace {

using testing::HasSubstr;

struct Alteration {
  const char* name;
  Engine engine;
  // Run on TAB_N after a first run has filled it; {employee} stands for the
  // first employee of its rows, as an SQL literal.
  const char* sql;
  // A piece of the refused run's one line; nothing when the run liquidates.
  const char* refusal;
  std::vector<std::string> scope = {};  // --employee (as {employee}) or --shard
  bool as_other_role = false;           // run by a role that is not TAB_N's owner
};

constexpr const char* not_deleted = "TAB_N did not delete the scope's previous rows: ";
constexpr const char* not_kept = "TAB_N did not keep the rows written: ";
constexpr const char* changed = "rows are not the ";

// PostgreSQL: functions the triggers call.
constexpr const char* trigger_functions = R"sql(
CREATE FUNCTION skip_row() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$;
CREATE FUNCTION keep_row() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN
  IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END$$;
CREATE FUNCTION skip_small_amounts() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN
  IF NEW.VALOR < 100 THEN RETURN NULL; END IF; RETURN NEW; END$$;
)sql";

const Alteration alterations[] = {
    {"a rule that keeps the deleted rows, TAB_N without its key", Engine::postgres,
     "ALTER TABLE TAB_N DROP CONSTRAINT tab_n_pkey; CREATE RULE keep AS ON DELETE TO TAB_N DO INSTEAD NOTHING",
     not_deleted},
    {"a trigger before delete that skips the row", Engine::postgres,
     "CREATE TRIGGER keep BEFORE DELETE ON TAB_N FOR EACH ROW EXECUTE FUNCTION skip_row()", not_deleted},
    {"a trigger before delete that skips the row, one employee's run",
     Engine::postgres,
     "CREATE TRIGGER keep BEFORE DELETE ON TAB_N FOR EACH ROW EXECUTE FUNCTION skip_row()",
     not_deleted,
     {"--employee", "{employee}"}},
    {"a rule that sends the inserts to another table", Engine::postgres,
     "CREATE TABLE TAB_N_ELSEWHERE (LIKE TAB_N); "
     "CREATE RULE elsewhere AS ON INSERT TO TAB_N DO INSTEAD INSERT INTO TAB_N_ELSEWHERE VALUES (NEW.*)",
     "TAB_N did not keep the rows written: 0 rows in the scope where "},
    {"a trigger before insert that skips the amounts below 100", Engine::postgres,
     "CREATE TRIGGER small BEFORE INSERT ON TAB_N FOR EACH ROW EXECUTE FUNCTION skip_small_amounts()", not_kept},
    {"a trigger before insert that skips the amounts below 100, one shard's run",
     Engine::postgres,
     "CREATE TRIGGER small BEFORE INSERT ON TAB_N FOR EACH ROW EXECUTE FUNCTION skip_small_amounts()",
     not_kept,
     {"--shard", "2/3"}},
    {"a trigger that adds a cent to one employee's amounts", Engine::postgres,
     "CREATE FUNCTION add_cent() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
     "IF NEW.EMPLEADO = {employee} THEN NEW.VALOR := NEW.VALOR + 0.01; END IF; RETURN NEW; END$$; "
     "CREATE TRIGGER cent BEFORE INSERT ON TAB_N FOR EACH ROW EXECUTE FUNCTION add_cent()",
     changed},
    {"a trigger that skips a row and writes another in its place", Engine::postgres,
     "CREATE FUNCTION move_row() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
     "IF NEW.EMPLEADO = {employee} AND NEW.SEQ = 1 THEN "
     "INSERT INTO TAB_N (CPR_ID, TNM_ID, EMPLEADO, N_PRESTAMO, SEQ, CPTO, VALOR) "
     "VALUES (NEW.CPR_ID, NEW.TNM_ID, NEW.EMPLEADO, NEW.N_PRESTAMO, 99, NEW.CPTO, NEW.VALOR); RETURN NULL; "
     "END IF; RETURN NEW; END$$; "
     "CREATE TRIGGER move BEFORE INSERT ON TAB_N FOR EACH ROW EXECUTE FUNCTION move_row()",
     changed},
    {"a row policy that hides an employee from the role that runs, TAB_N without its key",
     Engine::postgres,
     "ALTER TABLE TAB_N DROP CONSTRAINT tab_n_pkey; ALTER TABLE TAB_N ENABLE ROW LEVEL SECURITY; "
     "CREATE POLICY some_rows ON TAB_N USING (EMPLEADO <> {employee}) WITH CHECK (true)",
     not_kept,
     {},
     true},
    {"a column of its own with a default", Engine::postgres,
     "ALTER TABLE TAB_N ADD COLUMN NOTE text DEFAULT 'by tarvos'", nullptr},
    {"triggers that keep every row", Engine::postgres,
     "CREATE TRIGGER keep_deleted BEFORE DELETE ON TAB_N FOR EACH ROW EXECUTE FUNCTION keep_row(); "
     "CREATE TRIGGER keep_inserted BEFORE INSERT ON TAB_N FOR EACH ROW EXECUTE FUNCTION keep_row()",
     nullptr},
    {"a rule that also logs each insert", Engine::postgres,
     "CREATE TABLE TAB_N_LOG (EMPLEADO text); "
     "CREATE RULE logged AS ON INSERT TO TAB_N DO ALSO INSERT INTO TAB_N_LOG VALUES (NEW.EMPLEADO)",
     nullptr},
    {"a row policy that hides nothing from the role that runs",
     Engine::postgres,
     "ALTER TABLE TAB_N ENABLE ROW LEVEL SECURITY; CREATE POLICY every_row ON TAB_N USING (true)",
     nullptr,
     {},
     true},

    {"a trigger before delete that skips the row", Engine::sqlite,
     "CREATE TRIGGER keep BEFORE DELETE ON TAB_N BEGIN SELECT RAISE(IGNORE); END", not_deleted},
    {"a trigger before delete that skips the row, one employee's run",
     Engine::sqlite,
     "CREATE TRIGGER keep BEFORE DELETE ON TAB_N BEGIN SELECT RAISE(IGNORE); END",
     not_deleted,
     {"--employee", "{employee}"}},
    {"a trigger before insert that skips the amounts below 100", Engine::sqlite,
     "CREATE TRIGGER small BEFORE INSERT ON TAB_N WHEN NEW.VALOR < 100 BEGIN SELECT RAISE(IGNORE); END", not_kept},
    {"a trigger before insert that skips the amounts below 100, one shard's run",
     Engine::sqlite,
     "CREATE TRIGGER small BEFORE INSERT ON TAB_N WHEN NEW.VALOR < 100 BEGIN SELECT RAISE(IGNORE); END",
     not_kept,
     {"--shard", "2/3"}},
    {"a trigger that adds a cent to one employee's amounts", Engine::sqlite,
     "CREATE TRIGGER cent AFTER INSERT ON TAB_N WHEN NEW.EMPLEADO = {employee} BEGIN "
     "UPDATE TAB_N SET VALOR = VALOR + 0.01 WHERE rowid = NEW.rowid; END",
     changed},
    {"a trigger that skips a row and writes another in its place", Engine::sqlite,
     "CREATE TRIGGER move BEFORE INSERT ON TAB_N WHEN NEW.EMPLEADO = {employee} AND NEW.SEQ = 1 BEGIN "
     "INSERT INTO TAB_N (CPR_ID, TNM_ID, EMPLEADO, N_PRESTAMO, SEQ, CPTO, VALOR) "
     "VALUES (NEW.CPR_ID, NEW.TNM_ID, NEW.EMPLEADO, NEW.N_PRESTAMO, 99, NEW.CPTO, NEW.VALOR); "
     "SELECT RAISE(IGNORE); END",
     changed},
    {"a column of its own with a default", Engine::sqlite, "ALTER TABLE TAB_N ADD COLUMN NOTE TEXT DEFAULT 'by tarvos'",
     nullptr},
    {"a trigger that logs each insert", Engine::sqlite,
     "CREATE TABLE TAB_N_LOG (EMPLEADO TEXT); "
     "CREATE TRIGGER logged AFTER INSERT ON TAB_N BEGIN INSERT INTO TAB_N_LOG VALUES (NEW.EMPLEADO); END",
     nullptr},
};

void PrintTo(const Alteration& alteration, std::ostream* out) {
  *out << engine_name(alteration.engine) << ": " << alteration.name;
}

std::string case_name(const std::string& name, Engine engine) {
  std::string out = engine_name(engine) + "_";
  for (const char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

std::string replaced(std::string text, const std::string& employee) {
  for (std::size_t at; (at = text.find("{employee}")) != std::string::npos;) text.replace(at, 10, employee);
  return text;
}

// A payroll on one engine, liquidated once, every row then marked as the
// previous run's (VALOR -1): the first run's rows and the marked ones.
struct LiquidatedOnce {
  explicit LiquidatedOnce(Engine on) : engine(on) {
    EXPECT_TRUE(write_random_payroll(both.sqlite_path(), 31, 300));
    if (engine == Engine::postgres) both.copy_to_postgres();
    const Outcome first = both.folder.tarvos(liquidate_args(both.database(engine), "P", "T"));
    EXPECT_EQ(first.status, 0) << first.err;
    first_rows = both.tab_n(engine);
    EXPECT_GT(first_rows.size(), 100u);
    const std::vector<std::string> employees = both.rows(engine, "SELECT min(EMPLEADO) FROM TAB_N");
    employee = employees.empty() ? "" : employees[0];
    both.exec(engine, "UPDATE TAB_N SET VALOR = -1");
    previous_rows = both.tab_n(engine);
  }
  // The employee as an SQL literal.
  std::string employee_literal() const {
    std::string literal = "'";
    for (const char c : employee) literal += c == '\'' ? std::string("''") : std::string(1, c);
    return literal + "'";
  }

  Engine engine;
  BothEngines both;
  std::vector<std::string> first_rows, previous_rows;
  std::string employee;
};

class TabNAlterations : public testing::TestWithParam<Alteration> {};

TEST_P(TabNAlterations, RefusedWhenTabNDoesNotHoldWhatWasWrittenElseLiquidated) {
  const Alteration& alteration = GetParam();
  LiquidatedOnce payroll(alteration.engine);
  ASSERT_FALSE(HasFailure());
  if (alteration.engine == Engine::postgres) payroll.both.pg.exec(trigger_functions);
  payroll.both.exec(alteration.engine, replaced(alteration.sql, payroll.employee_literal()));
  std::vector<std::string> scope = alteration.scope;
  for (std::string& arg : scope) arg = replaced(arg, payroll.employee);
  const std::string database = alteration.as_other_role ? payroll.both.pg.uri_of_role_with("SELECT, INSERT, DELETE")
                                                        : payroll.both.database(alteration.engine);

  const Outcome run = payroll.both.folder.tarvos(liquidate_args(database, "P", "T", scope));
  if (alteration.refusal) {
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_THAT(run.err, HasSubstr(alteration.refusal));
    EXPECT_THAT(run.err, HasSubstr("; nothing was written\n"));
    EXPECT_THAT(run.err, testing::Not(HasSubstr("liquidated period")));
    EXPECT_EQ(payroll.both.tab_n(alteration.engine), payroll.previous_rows);
  } else {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(payroll.both.tab_n(alteration.engine), payroll.first_rows);
  }
}

INSTANTIATE_TEST_SUITE_P(Each, TabNAlterations, testing::ValuesIn(alterations),
                         [](const testing::TestParamInfo<Alteration>& info) {
                           return case_name(info.param.name, info.param.engine);
                         });

struct ValorType {
  const char* type;
  const char* refusal;  // the run's one line; nothing when the amounts go in to the bit
};

const ValorType valor_types[] = {
    {"real", "TAB_N.VALOR is real, which cannot hold every amount to the bit; make it double precision"},
    {"bigint", "TAB_N.VALOR is bigint, which cannot hold every amount to the bit; make it double precision"},
    {"integer", "TAB_N.VALOR is integer, which cannot hold every amount to the bit; make it double precision"},
    {"numeric(12,2)",
     "TAB_N.VALOR is numeric(12,2), which cannot hold every amount to the bit; make it double precision"},
    {"numeric(30,15)",
     "TAB_N.VALOR is numeric(30,15), which cannot hold every amount to the bit; make it double precision"},
    {"money_amount",
     "TAB_N.VALOR is money_amount (a domain over numeric(14,2)), which cannot hold every amount to the bit"},
    {"numeric", nullptr},
    {"double precision", nullptr},
    {"exact_amount", nullptr},
};

void PrintTo(const ValorType& valor, std::ostream* out) { *out << "VALOR " << valor.type; }

// TAB_N's rows with VALOR as the double it reads back as.
constexpr const char* tab_n_as_doubles =
    "SELECT CPR_ID, TNM_ID, EMPLEADO, N_PRESTAMO, SEQ, CPTO, VALOR::float8 FROM TAB_N "
    "ORDER BY CPR_ID, TNM_ID, EMPLEADO, N_PRESTAMO, SEQ";

class ValorTypes : public testing::TestWithParam<ValorType> {};

TEST_P(ValorTypes, RoundingTypesRefusedBeforeAnythingIsWrittenExactOnesHoldEveryAmount) {
  const ValorType& valor = GetParam();
  LiquidatedOnce payroll(Engine::postgres);
  ASSERT_FALSE(HasFailure());
  PostgresPayroll& pg = payroll.both.pg;
  pg.exec("CREATE DOMAIN money_amount AS numeric(14,2); CREATE DOMAIN exact_amount AS numeric");
  pg.exec(std::string("ALTER TABLE TAB_N ALTER COLUMN VALOR TYPE ") + valor.type);
  const std::vector<std::string> previous = pg.rows(tab_n_as_doubles);

  for (const bool dry_run : {true, false}) {
    SCOPED_TRACE(dry_run ? "dry run" : "run");
    const Outcome run = payroll.both.folder.tarvos(liquidate_args(
        pg.uri(), "P", "T", dry_run ? std::vector<std::string>{"--dry-run"} : std::vector<std::string>{}));
    if (valor.refusal) {
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_THAT(run.err, HasSubstr(valor.refusal));
      EXPECT_EQ(pg.rows(tab_n_as_doubles), previous);
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(pg.rows(tab_n_as_doubles), dry_run ? previous : payroll.first_rows);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Each, ValorTypes, testing::ValuesIn(valor_types),
                         [](const testing::TestParamInfo<ValorType>& info) {
                           std::string name;
                           for (const char c : std::string(info.param.type))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace payroll_test
