// The ledger statement through one prepared statement with its literals
// bound must give what the text as sent gives, on both engines: the same
// rows in the same order (rows of one date included), the same refusals,
// whatever the codes hold, with or without an index on the ledger, and on
// PostgreSQL whatever types the key columns have.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/store/sqlite/connection.h"
#include "host/store/sqlite/schema.h"
#include "outside/engines/postgres/database.h"
#include "outside/engines/sqlite/database.h"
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

Outcome run(outside::PayrollDatabase& db, const std::string& sql) {
  Outcome out;
  out.error = db.ledger_statement(sql);
  LIBRecord row;
  while (db.ledger_next(row)) {
    out.fields.push_back(std::bit_cast<std::uint64_t>(row.Valor));
    out.fields.push_back(std::bit_cast<std::uint64_t>(row.Vlr_Desc));
    out.refs.emplace_back(row.Ref.view());
  }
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
bool expect_same_answers(outside::PayrollDatabase& db, const std::vector<std::string>& codes, const char* where) {
  bool found_rows = false;
  for (const std::string& code : codes) {
    for (const std::string& asked : {code, code + " ", std::string(" ") + code}) {
      for (const auto& [employee, loan] : {std::pair{asked, std::string("P1")}, std::pair{std::string("E1"), asked}}) {
        const Outcome shared = run(db, exact_sql(employee, loan));
        EXPECT_EQ(shared, run(db, as_sent_sql(employee, loan))) << where << ": " << employee << " / " << loan;
        EXPECT_EQ(run(db, module_sql(employee, loan)), run(db, module_sql(employee, loan) + " /**/"))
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
    EXPECT_TRUE(expect_same_answers(engine, codes, indexed ? "SQLite, LIB_LOAN" : "SQLite, no index"));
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
    EXPECT_TRUE(expect_same_answers(engine, codes, layout.name));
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
