// The ledger statement through one prepared statement with its literals
// bound must give what the text as sent with its order made explicit gives,
// on both engines: the same rows in the same order (rows of one date
// included, in the order the table stores them), the same refusals,
// whatever the codes hold, with or without an index on the ledger, and on
// PostgreSQL whatever types the key columns have.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "host/store/sqlite/connection.h"
#include "host/store/sqlite/schema.h"
#include "outside/engines/literal_free_statement.h"
#include "outside/engines/postgres/database.h"
#include "outside/engines/sqlite/database.h"
#include "outside/engines/unfolded_balance_keys.h"
#include "outside/functions.h"
#include "outside/records/records.h"
#include "postgres_world.h"

namespace {

using test_support::PostgresTestSchema;
using test_support::World;

// The ledger statement exactly as the deduction module builds it.
std::string module_sql(std::string_view employee, std::string_view loan) {
  return "Select * from LIB  WHERE  LIB.EMPLEADO = " + functions::FNSQLFMT(employee) + " AND " +
         " LIB.N_PRESTAMO = " + functions::FNSQLFMT(loan) + " ORDER BY LIB.FECHA";
}

// A literal of the code as it is, trailing blanks kept (the module's
// quoting drops them).
std::string literal_of(std::string_view code) {
  std::string out = "'";
  for (char c : code) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// The statement with the codes as they are, and the same with a comment,
// which the recogniser leaves alone: it is prepared as it stands.
std::string exact_sql(std::string_view employee, std::string_view loan) {
  return "Select * from LIB  WHERE  LIB.EMPLEADO = " + literal_of(employee) +
         " AND  LIB.N_PRESTAMO = " + literal_of(loan) + " ORDER BY LIB.FECHA";
}
std::string as_sent_sql(std::string_view employee, std::string_view loan) {
  return exact_sql(employee, loan) + " /* as sent */";
}
// The same with the order the engine makes explicit where LIB stores one.
std::string ordered_as_sent(const std::string& sql, outside::ParameterStyle style) {
  return outside::in_ledger_order(sql, style, outside::LedgerOrder::by_date_stored) + " /* as sent */";
}

struct Outcome {
  std::string error;
  std::vector<std::uint64_t> fields;  // VALOR, VLR_DESC bits and REF bytes' count, row by row
  std::vector<std::string> refs;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "{error \"" << o.error << "\", " << o.refs.size() << " rows:";
  for (const std::string& r : o.refs) *os << " \"" << r << '"';
  *os << "}";
}

void add_row(Outcome& out, const LIBRecord& row) {
  out.fields.push_back(std::bit_cast<std::uint64_t>(row.Valor));
  out.fields.push_back(std::bit_cast<std::uint64_t>(row.Vlr_Desc));
  out.refs.emplace_back(row.Ref.view());
}

Outcome run(outside::PayrollDatabase& db, const std::string& sql) {
  Outcome out;
  out.error = db.ledger_statement(sql);
  LIBRecord row;
  while (db.ledger_next(row)) add_row(out, row);
  return out;
}

// Codes of quotes, backslashes, blanks, letters of both cases, non-ASCII
// bytes and the signs of comments and parameters, drawn at random, and a
// few chosen ones.
std::vector<std::string> hostile_codes() {
  std::vector<std::string> codes = {"E1", "e1",  "E1 ", "E1  ",  " E1",          "",  " ", "O'Brien", "''", "'",
                                    "\\", "x\\", "\\'", "Ñandú", "ñandú",        "€", "%", "_",       "$1", "?1",
                                    ":a", "--",  "/*",  "a;b",   "E1' OR '1'='1"};
  const char* const pieces[] = {"a", "A", "'", "\\", " ", "ñ", "Ñ", "%", "_", "E", "1", "\"", ";", "-", "$", "?", "*"};
  std::mt19937 draw(20240611);
  for (int i = 0; i < 40; ++i) {
    std::string code;
    for (int n = std::uniform_int_distribution<int>(1, 6)(draw); n > 0; --n)
      code += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(draw)];
    codes.push_back(code);
  }
  return codes;
}

// Each code owns ledger rows as an employee and as a loan number, three of
// them on one date with amounts whose sum depends on their order, stored out
// of date order.
World hostile_world(const std::vector<std::string>& codes) {
  World world;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const double n = double(i + 1);
    for (const auto& [employee, loan] :
         {std::pair{codes[i], std::string("P1")}, std::pair{std::string("E1"), codes[i]}}) {
      world.ledger.push_back({employee, loan, "2021-02-01", 1e16 + n, 0, "first"});
      world.ledger.push_back({employee, loan, "2021-01-01", n, 0.5, "early"});
      world.ledger.push_back({employee, loan, "2021-02-01", 1.0, 0, "second"});
      world.ledger.push_back({employee, loan, "2021-02-01", -1e16, n, "third"});
    }
  }
  return world;
}

// Asks every code as employee and as loan number, and its spellings in
// another case or with blanks, both ways; true when at least one asked code
// found rows (the comparison is not of empty answers only).
bool expect_same_answers(outside::PayrollDatabase& db, outside::ParameterStyle style,
                         const std::vector<std::string>& codes, const char* where) {
  bool found_rows = false;
  for (const std::string& code : codes) {
    for (const std::string& asked : {code, code + " ", std::string(" ") + code}) {
      for (const auto& [employee, loan] : {std::pair{asked, std::string("P1")}, std::pair{std::string("E1"), asked}}) {
        const Outcome shared = run(db, exact_sql(employee, loan));
        EXPECT_EQ(shared, run(db, ordered_as_sent(exact_sql(employee, loan), style)))
            << where << ": " << employee << " / " << loan;
        EXPECT_EQ(run(db, module_sql(employee, loan)), run(db, ordered_as_sent(module_sql(employee, loan), style)))
            << where << ": " << employee << " / " << loan;
        found_rows |= !shared.refs.empty();
      }
    }
  }
  return found_rows;
}

host::SqliteConnection sqlite_world(const World& world) {
  host::SqliteConnection db = host::open_sqlite(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  host::exec_sqlite(db.get(), host::sqlite_schema);
  test_support::load_sqlite(db.get(), world);
  return db;
}

// The statements the connection keeps prepared: the shared one holds ?1.
bool holds_shared_ledger_statement(sqlite3* db) {
  for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s != nullptr; s = sqlite3_next_stmt(db, s))
    if (std::string_view(sqlite3_sql(s)).find("LIB.EMPLEADO = ?1") != std::string_view::npos) return true;
  return false;
}

TEST(SharedLedgerStatement, SqliteGivesTheRowsOfTheTextAsSentWithAndWithoutTheLedgerIndex) {
  const std::vector<std::string> codes = hostile_codes();
  host::SqliteConnection db = sqlite_world(hostile_world(codes));
  for (const bool indexed : {true, false}) {
    if (!indexed) host::exec_sqlite(db.get(), "DROP INDEX LIB_LOAN");
    outside::SqliteDatabase engine(db.get());
    EXPECT_TRUE(expect_same_answers(engine, outside::ParameterStyle::question_numbered, codes,
                                    indexed ? "SQLite, LIB_LOAN" : "SQLite, no index"));
    EXPECT_TRUE(holds_shared_ledger_statement(db.get()));
  }
}

TEST(SharedLedgerStatement, SqliteRefusesAsTheTextAsSentIsRefused) {
  host::SqliteConnection db = sqlite_world({.ledger_exists = false});
  outside::SqliteDatabase engine(db.get());
  for (int again = 0; again < 2; ++again) {
    const Outcome shared = run(engine, module_sql("E1", "P1"));
    EXPECT_EQ(shared.error, "no such table: LIB");
    EXPECT_EQ(shared, run(engine, as_sent_sql("E1", "P1")));
  }
  const std::string bad_column = "Select * from BALANCES WHERE NO_SUCH = 'E1'";
  EXPECT_EQ(run(engine, bad_column).error, "no such column: NO_SUCH");
}

// A reader asking for the text run of other statements while the module's
// steps (more texts than the connection keeps prepared) leaves it running.
TEST(SharedLedgerStatement, SqliteTextsRunAskedWhileTheLedgerStepsLeaveItsRows) {
  host::SqliteConnection db = sqlite_world(hostile_world({"E1"}));
  outside::SqliteDatabase engine(db.get());
  const Outcome whole = run(engine, module_sql("E1", "P1"));
  ASSERT_GE(whole.refs.size(), 2u);
  ASSERT_EQ(engine.ledger_statement(module_sql("E1", "P1")), "");
  Outcome stepped;
  LIBRecord row;
  for (bool first = true; engine.ledger_next(row); first = false) {
    add_row(stepped, row);
    for (int n = 1; first && n <= 9; ++n) {
      const std::string other = "Select * from LIB WHERE LIB.EMPLEADO = 'E1' LIMIT " + std::to_string(n);
      EXPECT_EQ(engine.ledger_text_run(other), other);
    }
  }
  EXPECT_EQ(stepped, whole);
}

class SharedLedgerOnPostgres : public testing::Test {
 protected:
  SharedLedgerOnPostgres() : engine_(pg_.engine_connection()) {}

  // Statements the engine connection holds prepared under a shared name,
  // read between two statements of the engine.
  long shared_statements() {
    outside::PostgresResult r(PQexec(pg_.engine_connection(),
                                     "SELECT count(*) FROM pg_prepared_statements WHERE name LIKE 'tarvos_ledger_%'"));
    return PQresultStatus(r.get()) == PGRES_TUPLES_OK ? std::stol(PQgetvalue(r.get(), 0, 0)) : -1;
  }

  PostgresTestSchema pg_;
  outside::PostgresDatabase engine_;
};

TEST_F(SharedLedgerOnPostgres, GivesTheRowsOfTheTextAsSentWhateverTheKeyColumnsAre) {
  const std::vector<std::string> codes = hostile_codes();
  pg_.load(hostile_world(codes));
  struct Layout {
    const char* name;
    const char* change;
  };
  // Text of the bytes' order with the ledger index; then blank-padded and
  // varying characters in the database's own collation without it, as
  // another program may have made them: an untyped literal compares as the
  // column's type, blanks at the end ignored for char(n).
  const Layout layouts[] = {
      {"text COLLATE \"C\", LIB_LOAN", ""},
      {"char(40) and varchar, no index",
       "DROP INDEX LIB_LOAN; ALTER TABLE LIB ALTER COLUMN EMPLEADO TYPE char(40) COLLATE \"default\", "
       "ALTER COLUMN N_PRESTAMO TYPE varchar(40) COLLATE \"default\""},
      {"varchar and char(40), indexed",
       "ALTER TABLE LIB ALTER COLUMN EMPLEADO TYPE varchar(40) COLLATE \"default\", "
       "ALTER COLUMN N_PRESTAMO TYPE char(40) COLLATE \"default\"; CREATE INDEX LIB_KEYS ON LIB (EMPLEADO, "
       "N_PRESTAMO)"},
  };
  for (const Layout& layout : layouts) {
    if (*layout.change) host::exec_postgres(pg_.admin_connection(), layout.change);
    outside::PostgresDatabase engine(pg_.engine_connection());
    EXPECT_TRUE(expect_same_answers(engine, outside::ParameterStyle::dollar_numbered, codes, layout.name));
    EXPECT_EQ(shared_statements(), 1) << layout.name;
  }
}

TEST_F(SharedLedgerOnPostgres, StatementPreparedBeforeTheLedgerChangedIsPreparedAgain) {
  pg_.load({.ledger = {{"E1", "P1", "2021-01-01", 1, 0, "R"}}});
  EXPECT_EQ(run(engine_, module_sql("E1", "P1")).refs, std::vector<std::string>{"R"});
  // The prepared statement's rows no longer have the types they had.
  host::exec_postgres(pg_.admin_connection(), "ALTER TABLE LIB ALTER COLUMN REF TYPE varchar(20)");
  for (int again = 0; again < 2; ++again)
    EXPECT_EQ(run(engine_, module_sql("E1", "P1")).refs, std::vector<std::string>{"R"});
  EXPECT_EQ(shared_statements(), 1);
}

TEST_F(SharedLedgerOnPostgres, RefusesAsTheTextAsSentIsRefused) {
  pg_.load({.ledger = {{"E1", "P1", "2021-01-01", 1, 0, "R"}}});
  struct Case {
    std::string sql;  // a recognised text, with its as-sent twin
    std::string twin;
  };
  const Case cases[] = {
      // A literal the column's type cannot read: judged when bound, not
      // when parsed, and answered as the text as sent is.
      {"Select * from LIB WHERE FECHA = 'not a date'", "Select * from LIB WHERE FECHA = 'not a date' /**/"},
      {"Select * from LIB WHERE VALOR = 'x'", "Select * from LIB WHERE VALOR = 'x' /**/"},
      // Bytes that are not UTF-8.
      {module_sql("E\xff", "P1"), as_sent_sql("E\xff", "P1")},
      // A table that is not there.
      {"Select * from NO_LIB WHERE EMPLEADO = 'E1'", "Select * from NO_LIB WHERE EMPLEADO = 'E1' /**/"},
  };
  for (const Case& c : cases) {
    const Outcome shared = run(engine_, c.sql);
    EXPECT_NE(shared.error, "") << c.sql;
    EXPECT_EQ(shared, run(engine_, c.twin)) << c.sql;
  }
  // The connection serves the module's statement after the refusals.
  EXPECT_EQ(run(engine_, module_sql("E1", "P1")).refs, std::vector<std::string>{"R"});
}

}  // namespace

namespace {

// A worker's reading of a window of loans on PostgreSQL: every loan's three
// balance look-ups and its ledger statement as the module sends them, and
// what of the ledger's rows the module can tell apart: the rows it counts (a
// reference and an amount above zero), in the order it sums them, and every
// row, in any order (where LIB stores no order, rows of one FECHA come in
// the plan's).
struct LoanAnswers {
  std::vector<std::optional<std::uint64_t>> balances;
  std::string error;
  std::vector<std::string> counted, rows;
  bool operator==(const LoanAnswers&) const = default;
};

void PrintTo(const LoanAnswers& a, std::ostream* os) {
  *os << "{error \"" << a.error << "\", counted:";
  for (const std::string& r : a.counted) *os << " \"" << r << '"';
  *os << ", " << a.rows.size() << " rows}";
}

std::vector<LoanAnswers> run_window(outside::PostgresDatabase& db, const std::vector<outside::LoanAhead>& loans) {
  std::vector<LoanAnswers> out;
  for (std::size_t first = 0; first < loans.size(); first += 64) {
    const std::span<const outside::LoanAhead> window(loans.data() + first,
                                                     std::min<std::size_t>(64, loans.size() - first));
    db.read_ahead(window);
    for (const outside::LoanAhead& loan : window) {
      LoanAnswers& answers = out.emplace_back();
      for (int asked = 0; asked < 3; ++asked) {
        const std::optional<double> balance = db.balance(loan.capital_concept, loan.balance_loan);
        answers.balances.push_back(balance ? std::optional(std::bit_cast<std::uint64_t>(*balance)) : std::nullopt);
        if (asked > 0) continue;
        answers.error = db.ledger_statement(module_sql(loan.employee, loan.loan));
        LIBRecord row;
        while (db.ledger_next(row)) {
          std::string text = std::to_string(std::bit_cast<std::uint64_t>(row.Valor)) + " " +
                             std::to_string(std::bit_cast<std::uint64_t>(row.Vlr_Desc)) + " " +
                             std::string(row.Ref.view());
          if (!row.Ref.view().empty() && row.Ref.view() != " " && row.Valor > 0) answers.counted.push_back(text);
          answers.rows.push_back(std::move(text));
        }
        std::sort(answers.rows.begin(), answers.rows.end());
      }
    }
  }
  return out;
}

// Codes of every kind as employees and loan numbers: each loan's ledger rows
// out of date order, a NULL FECHA, rows on one date of which at most one
// counts; every third loan two counted rows on one date, whose sum depends
// on their order; balances stored in another case and with blanks.
World read_ahead_world(const std::vector<std::string>& codes) {
  World world;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const double n = double(i + 1);
    const std::string& code = codes[i];
    world.ledger.push_back({code, "P2", "2021-02-01", 1e16 + n, 0, "first"});
    world.ledger.push_back({code, "P2", std::nullopt, n, 0.25, "undated"});
    world.ledger.push_back({code, "P2", "2021-01-01", n, 0.5, "early"});
    world.ledger.push_back({code, "P2", "2021-02-01", -1e16, n, "uncounted"});
    world.ledger.push_back({code, "P2", "2021-02-01", 3.0, 0, " "});
    if (i % 3 == 0) world.ledger.push_back({code, "P2", "2021-02-01", 1.0, 0, "second"});
    world.ledger.push_back({"E1", code, "2021-03-01", n, 0, "by loan"});
    world.balances.push_back({"klib ", code + "  ", 100 + n});
  }
  return world;
}

std::vector<outside::LoanAhead> read_ahead_loans(const std::vector<std::string>& codes) {
  std::vector<outside::LoanAhead> loans;
  for (const std::string& code : codes) {
    // The module quotes the codes without their trailing blanks.
    const std::string clipped = code.substr(0, code.find_last_not_of(' ') + 1);
    loans.push_back({clipped, "P2", "KLIB", code});
    loans.push_back({"E1", clipped, "KLIB", code + " "});
  }
  return loans;
}

constexpr const char* worker_transaction = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";

// The window's answers, read ahead or statement by statement, inside a
// worker's transaction block; the engine's counts beside them.
// `key_types`: LIB's key types handed to the engine rather than read by it;
// `unfolded`: the balances found through the table's key and these keys.
std::pair<std::vector<LoanAnswers>, outside::PostgresDatabase::StatementCounts> answers_of(
    PGconn* connection, const std::vector<outside::LoanAhead>& loans, bool read_ahead,
    std::optional<std::vector<std::string>> key_types = std::nullopt,
    std::shared_ptr<const outside::UnfoldedBalanceKeys> unfolded = nullptr) {
  outside::PostgresDatabase engine(connection);
  engine.read_ahead_loans(read_ahead);
  if (key_types) engine.use_ledger_key_types(*key_types);
  if (unfolded) engine.use_unfolded_balances(std::move(unfolded));
  host::exec_postgres(connection, worker_transaction);
  engine.read_in_transaction(worker_transaction);
  engine.remember_last_balance();
  std::vector<LoanAnswers> answers = run_window(engine, loans);
  // The next engine on the connection prepares its look-ups afresh.
  host::exec_postgres(connection, "COMMIT; DEALLOCATE ALL");
  return {std::move(answers), engine.statement_counts()};
}

// Codes an integer key reads (leading zeros, blanks, signs, the types'
// bounds) or refuses (out of range, not a decimal), and codes longer than a
// varchar(20) or than a name's 63 bytes.
const std::vector<std::string> integer_and_long_codes = {"7",
                                                         "007",
                                                         " 7",
                                                         "\t7",
                                                         " +007",
                                                         "-0",
                                                         "0",
                                                         "32768",
                                                         "-2147483648",
                                                         "2147483648",
                                                         "9223372036854775808",
                                                         "1e3",
                                                         "7x",
                                                         "+",
                                                         "0x1f",
                                                         "７",
                                                         "ABCDEFGHIJKLMNOPQRST",
                                                         "ABCDEFGHIJKLMNOPQRSTU",
                                                         std::string(64, 'n'),
                                                         std::string(70, 'n')};

TEST_F(SharedLedgerOnPostgres, RowsReadAheadAreTheStatementsRowsWhateverTheLedgerIs) {
  std::vector<std::string> codes = hostile_codes();
  codes.insert(codes.end(), integer_and_long_codes.begin(), integer_and_long_codes.end());
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  const std::vector<outside::LoanAhead> loans = read_ahead_loans(codes);
  pg_.load(read_ahead_world(codes));
  // How the loans' ledger statements are answered.
  enum class Reads { ahead, ties_by_statement, by_statement };
  struct Layout {
    const char* name;
    const char* change;
    Reads reads;
    bool refusals = false;  // of codes the key's type refuses, or of no LIB
  };
  // citext is made in the test's schema, one test at a time on the server
  // (an extension is made once in a database), and dropped with the schema.
  const Layout layouts[] = {
      {"text COLLATE \"C\", LIB_LOAN", "", Reads::ahead},
      {"char(80) and varchar, no index, FECHA text with NULLs first or last by the collation",
       "DROP INDEX LIB_LOAN; ALTER TABLE LIB ALTER COLUMN EMPLEADO TYPE char(80) COLLATE \"default\", "
       "ALTER COLUMN N_PRESTAMO TYPE varchar(80) COLLATE \"default\", ALTER COLUMN FECHA TYPE text",
       Reads::ahead},
      {"varchar and char(80), indexed, extra columns",
       "ALTER TABLE LIB ALTER COLUMN EMPLEADO TYPE varchar(80) COLLATE \"default\", "
       "ALTER COLUMN N_PRESTAMO TYPE char(80) COLLATE \"default\", ADD COLUMN o integer DEFAULT 7, "
       "ADD COLUMN NOTE text DEFAULT 'x'; CREATE INDEX LIB_KEYS ON LIB (EMPLEADO, N_PRESTAMO)",
       Reads::ahead},
      // A view stores no order: rows of one date come in the server's.
      {"a view of the ledger", "ALTER TABLE LIB RENAME TO LIB_ROWS; CREATE VIEW LIB AS SELECT * FROM LIB_ROWS",
       Reads::ties_by_statement},
      // A literal and a parameter of type name alike are cut to 63 bytes.
      {"name keys",
       "DROP VIEW LIB; ALTER TABLE LIB_ROWS RENAME TO LIB; "
       "ALTER TABLE LIB ALTER COLUMN EMPLEADO TYPE name, ALTER COLUMN N_PRESTAMO TYPE name",
       Reads::ahead},
      // Codes equal whatever their case.
      {"citext and a domain over citext",
       "SET lock_timeout = '100s'; SELECT pg_advisory_lock(hashtext('tarvos citext')); CREATE EXTENSION citext; "
       "CREATE DOMAIN loan_citext AS citext; "
       "ALTER TABLE LIB ALTER COLUMN EMPLEADO TYPE citext, ALTER COLUMN N_PRESTAMO TYPE loan_citext",
       Reads::ahead},
      // Compared as text: never cut to the varchar(20) a cast to the domain
      // would cut a longer code to.
      {"a domain over text and a domain over a domain over varchar(20)",
       "ALTER TABLE LIB ALTER COLUMN EMPLEADO TYPE text, ALTER COLUMN N_PRESTAMO TYPE text; DROP DOMAIN loan_citext; "
       "DROP EXTENSION citext; SELECT pg_advisory_unlock(hashtext('tarvos citext')); "
       "DELETE FROM LIB WHERE length(N_PRESTAMO) > 20; CREATE DOMAIN employee_code AS text; "
       "CREATE DOMAIN short_code AS varchar(20); CREATE DOMAIN loan_code AS short_code; "
       "ALTER TABLE LIB ALTER COLUMN EMPLEADO TYPE employee_code, ALTER COLUMN N_PRESTAMO TYPE loan_code; "
       "CREATE TABLE LIB_TEXT AS TABLE LIB",
       Reads::ahead},
      // The codes an integer key reads go ahead, the others by their
      // statements, which the server refuses ('P2' among them).
      {"integer loan numbers",
       "ALTER TABLE LIB ALTER COLUMN N_PRESTAMO TYPE integer "
       "USING CASE WHEN N_PRESTAMO ~ '^ *[+-]?[0-9]{1,9} *$' THEN N_PRESTAMO::integer END",
       Reads::ahead, true},
      {"bigint employees",
       "DROP TABLE LIB; CREATE TABLE LIB AS TABLE LIB_TEXT; ALTER TABLE LIB ALTER COLUMN EMPLEADO TYPE bigint "
       "USING CASE WHEN EMPLEADO ~ '^ *[+-]?[0-9]{1,18} *$' THEN EMPLEADO::bigint END",
       Reads::ahead, true},
      {"loan numbers of a domain over smallint",
       "DROP TABLE LIB; CREATE TABLE LIB AS TABLE LIB_TEXT; CREATE DOMAIN small_code AS smallint; "
       "ALTER TABLE LIB ALTER COLUMN N_PRESTAMO TYPE small_code "
       "USING CASE WHEN N_PRESTAMO ~ '^ *[+-]?[0-9]{1,4} *$' THEN N_PRESTAMO::smallint END",
       Reads::ahead, true},
      // Keys of a type the read-ahead does not compare: every loan by its statement.
      {"bytea keys",
       "DROP TABLE LIB; ALTER TABLE LIB_TEXT RENAME TO LIB; "
       "ALTER TABLE LIB ALTER COLUMN EMPLEADO TYPE bytea USING convert_to(EMPLEADO, 'UTF8')",
       Reads::by_statement, true},
      {"no LIB", "DROP TABLE LIB", Reads::by_statement, true},
  };
  for (const Layout& layout : layouts) {
    if (*layout.change) host::exec_postgres(pg_.admin_connection(), layout.change);
    const auto [by_statement, plain] = answers_of(pg_.engine_connection(), loans, false);
    const auto [read_ahead, counts] = answers_of(pg_.engine_connection(), loans, true);
    EXPECT_EQ(read_ahead, by_statement) << layout.name;
    EXPECT_EQ(plain.ledger_statements, long(loans.size())) << layout.name;
    // Read ahead too where LIB stores an order (its ctid), by its statement
    // where not: a loan with two counted rows on one date ("first" and
    // "second" of a code, or the rows of two codes the key's type does not
    // tell apart, NULL dates alike).
    long ties = 0, found = 0, refused = 0;
    for (const LoanAnswers& a : by_statement) {
      const auto counted = [&](std::initializer_list<const char*> refs) {
        return std::count_if(a.counted.begin(), a.counted.end(), [&](const std::string& r) {
          return std::any_of(refs.begin(), refs.end(), [&](const char* ref) { return r.ends_with(ref); });
        });
      };
      ties += counted({" first", " second"}) > 1 || counted({" early"}) > 1 || counted({" undated"}) > 1 ||
              counted({" by loan"}) > 1;
      found += !a.rows.empty();
      refused += !a.error.empty();
    }
    if (layout.reads != Reads::by_statement) {
      EXPECT_GT(ties, 0) << layout.name;
    }
    // Every refused statement went, as it does without the read-ahead.
    EXPECT_EQ(refused > 0, layout.refusals) << layout.name;
    const long sent[] = {refused, ties, long(loans.size())};
    EXPECT_EQ(counts.ledger_statements, sent[int(layout.reads)]) << layout.name;
    EXPECT_EQ(found > 0, std::string(layout.name) != "no LIB") << layout.name;
    // Balances whose keys two rows fold to ("E1" and "e1") go by the
    // look-up, which takes the first in the table's order; the others not.
    EXPECT_GT(counts.balance_lookups, 0) << layout.name;
    EXPECT_LT(counts.balance_lookups, plain.balance_lookups) << layout.name;
  }
}

TEST_F(SharedLedgerOnPostgres, ARefusedLoanInTheMiddleOfAWindowLeavesTheWindowToItsStatements) {
  std::vector<std::string> codes = {"E1", "e2", "E3 "};
  pg_.load(read_ahead_world(codes));
  std::vector<outside::LoanAhead> loans = read_ahead_loans(codes);
  // Bytes that are not UTF-8: the loan's statement is refused, and so is the
  // window's read-ahead.
  loans.insert(loans.begin() + 2, {"E\xff", "P2", "KLIB", "P2"});
  const auto [by_statement, plain] = answers_of(pg_.engine_connection(), loans, false);
  const auto [read_ahead, counts] = answers_of(pg_.engine_connection(), loans, true);
  EXPECT_EQ(read_ahead, by_statement);
  ASSERT_NE(by_statement[2].error, "");
  EXPECT_FALSE(by_statement[3].rows.empty());
  EXPECT_EQ(counts.ledger_statements, long(loans.size()));
  // The balances are read ahead in the transaction begun again after it.
  EXPECT_EQ(counts.balance_lookups, 0);
}

// The window's ledger read-ahead goes first in its pipeline; refused, it
// aborts the balances' behind it, which are sent again in the transaction
// begun again: the ledger goes by the module's statements, the balances
// still read ahead.
TEST_F(SharedLedgerOnPostgres, AStatementRefusedInAPipelinedWindowSendsAgainTheStatementsAfterIt) {
  const std::vector<std::string> codes = {"E1", "e2", "E3 "};
  pg_.load(read_ahead_world(codes));
  struct Case {
    const char* name;
    std::vector<std::string> key_types;  // handed to the engine
    bool bad_loan;                       // a loan whose codes are not UTF-8
  };
  const Case cases[] = {
      {"key types the catalog never gives, which the ledger's read-ahead refuses", {"text", "date"}, false},
      {"a loan whose codes the ledger's read-ahead refuses", {"text", "text"}, true},
  };
  for (const Case& c : cases) {
    std::vector<outside::LoanAhead> loans = read_ahead_loans(codes);
    if (c.bad_loan) loans.insert(loans.begin() + 2, {"E\xff", "P2", "KLIB", "P2"});
    const auto [by_statement, plain] = answers_of(pg_.engine_connection(), loans, false);
    const auto [read_ahead, counts] = answers_of(pg_.engine_connection(), loans, true, c.key_types);
    EXPECT_EQ(read_ahead, by_statement) << c.name;
    EXPECT_EQ(counts.ledger_statements, long(loans.size())) << c.name;
    EXPECT_EQ(counts.balance_lookups, 0) << c.name;
    if (c.bad_loan) continue;
    // What LIB is, the pipeline's two, the transaction begun again (ROLLBACK
    // and BEGIN), the balances' again; the module's ledger statement
    // prepared once.
    EXPECT_EQ(counts.statements, 1 + 2 + 2 + 1 + 1 + counts.ledger_statements) << c.name;
  }
}

// A server lost before a window is read ahead is met by the module's next
// statements, never taken for a window without rows, and the connection is
// left out of pipeline mode.
TEST_F(SharedLedgerOnPostgres, ServerLostBeforeAWindowIsReadAheadIsAFaultOfTheNextStatements) {
  pg_.load(read_ahead_world({"E1"}));
  const std::vector<outside::LoanAhead> loans = read_ahead_loans({"E1"});
  host::exec_postgres(pg_.engine_connection(), worker_transaction);
  engine_.read_in_transaction(worker_transaction);
  engine_.remember_last_balance();
  pg_.terminate_engine_backend();
  engine_.read_ahead(loans);
  EXPECT_EQ(PQpipelineStatus(pg_.engine_connection()), PQ_PIPELINE_OFF);
  EXPECT_THROW(engine_.balance(loans[0].capital_concept, loans[0].balance_loan), std::runtime_error);
  EXPECT_THROW(engine_.ledger_statement(module_sql(loans[0].employee, loans[0].loan)), std::runtime_error);
}

TEST_F(SharedLedgerOnPostgres, AWindowOfLoansCostsTwoStatements) {
  std::vector<std::string> codes;
  for (int i = 0; i < 1000; ++i) codes.push_back("C" + std::to_string(i));
  World world;
  for (const std::string& code : codes) {
    world.ledger.push_back({code, "P2", "2021-01-01", 5, 0, "R"});
    world.ledger.push_back({"E1", code, "2021-01-02", 7, 0, "R"});
    world.balances.push_back({"KLIB", code, 100});
  }
  pg_.load(world);
  const std::vector<outside::LoanAhead> loans = read_ahead_loans(codes);  // 2,000 loans
  const auto [answers, counts] = answers_of(pg_.engine_connection(), loans, true);
  EXPECT_EQ(counts.ledger_statements, 0);
  EXPECT_EQ(counts.balance_lookups, 0);
  EXPECT_LE(double(counts.statements), 0.05 * double(loans.size())) << counts.statements;
}

// Where no index on the folded keys serves the balances, each goes through
// the table's key and the unfolded keys by its own look-up, never by the
// window's statement, which would pass over the whole table; the ledger is
// still read ahead.
TEST_F(SharedLedgerOnPostgres, BalancesFoundThroughTheUnfoldedKeysGoByTheirLookups) {
  World world;
  const std::vector<std::string> codes = {"C1", "C2", "C3"};
  for (const std::string& code : codes) {
    world.ledger.push_back({code, "P2", "2021-01-01", 5, 0, "R"});
    world.balances.push_back({"KLIB", code, 100});
  }
  pg_.load(world);
  // Every stored key already folded: none is held apart.
  auto unfolded = std::make_shared<outside::UnfoldedBalanceKeys>(outside::unfolded_balance_keys_budget());
  unfolded->seal();
  const std::vector<outside::LoanAhead> loans = read_ahead_loans(codes);
  const auto [by_statement, plain] = answers_of(pg_.engine_connection(), loans, false, std::nullopt, unfolded);
  const auto [read_ahead, counts] = answers_of(pg_.engine_connection(), loans, true, std::nullopt, unfolded);
  EXPECT_EQ(read_ahead, by_statement);
  EXPECT_EQ(counts.ledger_statements, 0);
  EXPECT_EQ(counts.balance_lookups, plain.balance_lookups);
  EXPECT_EQ(counts.balance_lookups, long(loans.size()));
}

}  // namespace
