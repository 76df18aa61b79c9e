// The payroll database on PostgreSQL against the same world on SQLite: every
// look-up and every ledger row must come back the same, to the bit, however
// the keys are spelt, whatever codes the ledger statement quotes.  And a
// server that goes away is a fault, never an empty answer.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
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

using test_support::LedgerRow;
using test_support::PostgresTestSchema;
using test_support::World;

// Comparing doubles with == takes 0.0 and -0.0 for equal. Comparing their bits tells them apart,
// and also catches a difference in the last binary digit.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// The ledger statement exactly as the deduction module builds it.
std::string ledger_sql(std::string_view employee, std::string_view loan) {
  // No quotes stand around the codes here, so FNSQLFMT has to deliver each one as a complete
  // literal, quotes included. The tests with hostile codes depend on that.
  return "Select * from LIB  WHERE  LIB.EMPLEADO = " + functions::FNSQLFMT(employee) + " AND " +
         " LIB.N_PRESTAMO = " + functions::FNSQLFMT(loan) + " ORDER BY LIB.FECHA";
}

// One ledger row as the LIB buffer receives it; equal only to the bit.
struct LedgerRead {
  // Expected rows are written as brace lists in this field order: amount, discount, reference.
  double valor, vlr_desc;
  std::string ref;
  bool operator==(const LedgerRead& o) const {
    return bits(valor) == bits(o.valor) && bits(vlr_desc) == bits(o.vlr_desc) && ref == o.ref;
  }
};

// GoogleTest finds this by argument-dependent lookup and uses it to show rows in failure messages,
// so it must stay in the namespace of LedgerRead.
void PrintTo(const LedgerRead& r, std::ostream* os) {
  // A double printed with %.17g takes at most 24 characters, so two of them with the punctuation
  // need 53 and the terminator fits as well.
  char text[80];
  // Seventeen significant digits are enough to tell any two different finite doubles apart, so
  // rows that differ in one bit also print differently.
  std::snprintf(text, sizeof text, "{%.17g, %.17g, ", r.valor, r.vlr_desc);
  *os << text << '"' << r.ref << "\"}";
}

// Reads what is left of the current ledger statement, so a successful ledger_statement call has to
// come first. A fault thrown by ledger_next passes through to the test.
std::vector<LedgerRead> read_all(outside::PayrollDatabase& db) {
  std::vector<LedgerRead> rows;
  // One buffer receives row after row. Ref is therefore copied into a string of its own before the
  // next call overwrites it.
  LIBRecord row;
  while (db.ledger_next(row)) rows.push_back({row.Valor, row.Vlr_Desc, std::string(row.Ref.view())});
  return rows;
}

// Runs the statement and collects its rows. The check is an EXPECT because GoogleTest's fatal
// assertions work only in functions returning void. After an error the reading still goes on, and
// a rejected statement gives no rows.
std::vector<LedgerRead> read_ledger(outside::PayrollDatabase& db, std::string_view employee, std::string_view loan) {
  const std::string error = db.ledger_statement(ledger_sql(employee, loan));
  EXPECT_EQ(error, "") << "for " << employee << " / " << loan;
  return read_all(db);
}

// An in-memory SQLite database belongs to its connection and vanishes with it, so each call gives
// an empty world with the tables made and no rows in them.
host::SqliteConnection sqlite_world() {
  host::SqliteConnection db = host::open_sqlite(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  host::exec_sqlite(db.get(), host::sqlite_schema);
  return db;
}

// The same world on both engines, asked the same questions.
class BothEngines : public testing::Test {
 protected:
  // Both engines are built before a test loads its rows, so what they answer has to come from the
  // tables as they are at the time of the look-up.
  BothEngines() : sqlite_(sqlite_world()), sqlite_engine_(sqlite_.get()), postgres_engine_(pg_.engine_connection()) {}

  // Both stores are filled from one World, so a difference in the answers comes from the engines
  // and not from the data. SQLite is loaded through the very connection its engine uses.
  void load(const World& world) {
    test_support::load_sqlite(sqlite_.get(), world);
    pg_.load(world);
  }

  // The name only labels failures. The reference points at an engine owned by the fixture, so an
  // Engine must not outlive the test.
  struct Engine {
    const char* name;
    outside::PayrollDatabase& db;
  };
  // Returned by value; a range-for keeps the temporary vector alive for the whole loop.
  std::vector<Engine> engines() { return {{"SQLite", sqlite_engine_}, {"PostgreSQL", postgres_engine_}}; }

  // Declaration order matters here. Members are built from top to bottom and destroyed in reverse,
  // so each connection exists before the engine that borrows it and is closed after it.
  host::SqliteConnection sqlite_;
  outside::SqliteDatabase sqlite_engine_;
  PostgresTestSchema pg_;
  outside::PostgresDatabase postgres_engine_;
};

TEST_F(BothEngines, SettingsMatchWithTrailingBlanksInsignificantAndAsciiCaseIgnored) {
  load({.settings = {{"K01", "Msp:DEBUG", "S"},
                     {"k02  ", "msp:verificapag", "S  "},
                     {"K03", "Msp:CuotasAtrasadas", std::nullopt},
                     {"ñ01", "Msp:DEBUG", "ñandú"},
                     {" K05", "Msp:DEBUG", "leading blank"},
                     {"K06\t", "Msp:DEBUG", "tab"},
                     {"K07", "Msp:DEBUG", ""}}});
  struct Case {
    const char* concept_code;
    const char* name;
    // No value means that no row matched. An empty string means that a row matched and its value
    // is empty or NULL, so the two must not be merged.
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"K01", "Msp:DEBUG", "S"},
      {"k01", "MSP:debug", "S"},
      {"K01   ", "Msp:DEBUG  ", "S"},
      {"K02", "MSP:VERIFICAPAG", "S  "},   // the stored key's blanks, the value's kept
      {"K03", "Msp:CuotasAtrasadas", ""},  // a NULL value is the empty text
      {"K07", "Msp:DEBUG", ""},
      {"ñ01", "MSP:DEBUG", "ñandú"},
      {"Ñ01", "Msp:DEBUG", std::nullopt},  // only a-z are upper-cased
      {"K05", "Msp:DEBUG", std::nullopt},  // leading blanks count
      {" k05", "Msp:DEBUG", "leading blank"},
      {"K06", "Msp:DEBUG", std::nullopt},  // a tab is not a blank
      {"K01", "Msp:DEBUGX", std::nullopt},
      {"K0", "Msp:DEBUG", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const Engine& engine : engines())
    for (const Case& c : cases)
      EXPECT_EQ(engine.db.setting(c.concept_code, c.name), c.value)
          << engine.name << ": setting(\"" << c.concept_code << "\", \"" << c.name << "\")";
}

TEST_F(BothEngines, SwitchesMatchLikeSettings) {
  // The stored names carry the differences this time: "other  " must be found as OTHER, and EMPTY
  // holds NULL, which is read as the empty text.
  load({.switches = {{"MSPDEBUGINT", "1"}, {"other  ", "x"}, {"Ünit", "u"}, {"EMPTY", std::nullopt}}});
  struct Case {
    const char* name;
    std::optional<std::string> value;
  };
  // The letter ü is not folded to Ü, so "ünit" misses the row that "Ünit" finds. MSPDEBUG is only
  // the beginning of a stored name and must not match it.
  const Case cases[] = {{"MSPDEBUGINT", "1"},      {"mspdebugint  ", "1"}, {"OTHER", "x"},
                        {"ünit", std::nullopt},    {"Ünit", "u"},          {"EMPTY", ""},
                        {"MSPDEBUG", std::nullopt}};
  for (const Engine& engine : engines())
    for (const Case& c : cases)
      EXPECT_EQ(engine.db.switch_value(c.name), c.value) << engine.name << ": switch_value(\"" << c.name << "\")";
}

TEST_F(BothEngines, BalancesArriveBitForBit) {
  // Each balance is stored under its own loan; the expected double is the
  // one stored, except that a zero comes back without its sign (SQLite does
  // not keep it, and both engines must agree).
  struct Case {
    const char* loan;
    // No value here is stored as SQL NULL.
    std::optional<double> stored;
    // Each case sets this, so the comparison below may dereference it. A stored NULL is read as
    // 0.0.
    std::optional<double> read;
  };
  const double nearly_third = 1.0 / 3.0;
  const Case cases[] = {
      {"SUM", 0.1 + 0.2, 0.1 + 0.2},
      {"BIG", 1e308, 1e308},
      {"MAX", DBL_MAX, DBL_MAX},
      {"SUBNORMAL", 5e-324, 5e-324},
      {"MINNORMAL", -DBL_MIN, -DBL_MIN},
      {"THIRD", nearly_third, nearly_third},
      {"CENTS", 123456789.12345679, 123456789.12345679},
      {"NEGZERO", -0.0, 0.0},
      {"INF", std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
      {"MINUSINF", -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()},
      {"NULL", std::nullopt, 0.0},
  };
  World world;
  // The balances share the concept K01 but are asked for as "k01 ", so each read also passes
  // through the folding of case and trailing blanks.
  for (const Case& c : cases) world.balances.push_back({"K01", std::string(c.loan), c.stored});
  load(world);
  for (const Engine& engine : engines()) {
    for (const Case& c : cases) {
      const std::optional<double> got = engine.db.balance("k01 ", c.loan);
      ASSERT_TRUE(got.has_value()) << engine.name << ": " << c.loan;
      // The bits are compared because == would let a negative zero pass as the expected 0.0.
      EXPECT_EQ(bits(*got), bits(*c.read)) << engine.name << ": " << c.loan << " read as " << *got;
    }
    // A loan without a row gives no value, unlike the loan whose stored balance is NULL, which
    // gives 0.0.
    EXPECT_EQ(engine.db.balance("K01", "UNSET"), std::nullopt) << engine.name;
  }
}

TEST_F(BothEngines, LedgerRowsComeInDateOrderWithNullsAsZeroAndEmpty) {
  // Stored out of date order.  Amounts like 1e16, 1 and -1e16 sum to a
  // different double in another order, so the order is part of the result.
  World world;
  // Ledger keys are compared exactly, unlike those of settings and balances: "e1" and "E1 " are
  // other employees than E1, and their rows must stay out of the result.
  world.ledger = {
      {"E1", "P1", "2021-01-03", -1e16, std::nullopt, "R3"}, {"E1", "P1", "2021-01-01", 1e16, 0.25, "R1"},
      {"E1", "P1", "2021-01-02", 1.0, -0.0, std::nullopt},   {"E1", "P1", "2021-01-05", std::nullopt, 5e-324, ""},
      {"E1", "P1", "2021-01-04", 0.1 + 0.2, 1e308, "ñ€"},    {"E1", "P2", "2021-01-01", 7, 0, "other loan"},
      {"E2", "P1", "2021-01-01", 8, 0, "other employee"},    {"e1", "P1", "2021-01-01", 9, 0, "case differs"},
      {"E1 ", "P1", "2021-01-01", 10, 0, "blank differs"},
  };
  load(world);
  // In date order the first three amounts sum to 0, because 1e16 + 1 rounds back to 1e16 before
  // 1e16 is taken away. In the order they were stored they sum to 1.
  const std::vector<LedgerRead> expected = {
      {1e16, 0.25, "R1"}, {1.0, 0.0, ""}, {-1e16, 0.0, "R3"}, {0.1 + 0.2, 1e308, "ñ€"}, {0.0, 5e-324, ""}};
  for (const Engine& engine : engines()) {
    EXPECT_EQ(read_ledger(engine.db, "E1", "P1"), expected) << engine.name;
    // No matching rows is a normal result: the statement succeeds with an empty error text and the
    // first read finds nothing.
    EXPECT_EQ(read_ledger(engine.db, "E3", "P1"), std::vector<LedgerRead>{}) << engine.name;
  }
}

TEST_F(BothEngines, LedgerReferenceLongerThanItsFieldIsRefusedNotCut) {
  // Twenty bytes fill the reference field exactly; twenty-one are one too many.
  load({.ledger = {{"E1", "P1", "2021-01-01", 1, 0, std::string(20, 'r')},
                   {"E1", "P1", "2021-01-02", 2, 0, std::string(21, 'r')}}});
  for (const Engine& engine : engines()) {
    ASSERT_EQ(engine.db.ledger_statement(ledger_sql("E1", "P1")), "") << engine.name;
    LIBRecord row;
    ASSERT_TRUE(engine.db.ledger_next(row)) << engine.name;
    EXPECT_EQ(row.Ref.view(), std::string(20, 'r')) << engine.name;
    // The refusal comes when the long row is read, not when the statement starts, so the row
    // before it has already been delivered in full.
    EXPECT_THROW(engine.db.ledger_next(row), std::invalid_argument) << engine.name;
  }
}

TEST_F(BothEngines, RejectedStatementGivesErrorTextAndNoRows) {
  load({.settings = {{"K01", "Msp:DEBUG", "S"}}, .ledger = {{"E1", "P1", "2021-01-01", 5, 0, "R"}}});
  // An unknown table, a syntax error, an unknown column and an empty text must all be reported the
  // same way, as a non-empty error text and not as an exception.
  const char* const rejected[] = {
      "Select * from NO_SUCH_TABLE  WHERE  NO_SUCH_TABLE.EMPLEADO = 'E1'",
      "Select * fro LIB",
      "Select * from LIB  WHERE  LIB.NO_SUCH_COLUMN = 'E1'",
      "",
  };
  for (const Engine& engine : engines()) {
    for (const char* sql : rejected) {
      EXPECT_NE(engine.db.ledger_statement(sql), "") << engine.name << ": " << sql;
      LIBRecord row;
      // Reading after a rejection must report the end of the rows. Rows left over from an earlier
      // statement must not appear.
      EXPECT_FALSE(engine.db.ledger_next(row)) << engine.name << ": " << sql;
      // The connection serves the next look-up as before.
      EXPECT_EQ(engine.db.setting("K01", "Msp:DEBUG"), "S") << engine.name << ": " << sql;
    }
  }
}

TEST_F(BothEngines, MissingLedgerTableIsARejectedStatement) {
  // The table itself is missing here, not merely empty. That too is reported through the returned
  // text, so a caller can tell it from a ledger without rows.
  load({.ledger_exists = false});
  for (const Engine& engine : engines()) {
    EXPECT_NE(engine.db.ledger_statement(ledger_sql("E1", "P1")), "") << engine.name;
    LIBRecord row;
    EXPECT_FALSE(engine.db.ledger_next(row)) << engine.name;
  }
}

TEST_F(BothEngines, HostileCodesReachTheLedgerOnlyAsLiterals) {
  const std::vector<std::string> codes = {
      "O'Brien",
      "'; DROP TABLE LIB; --",
      "\\'; DROP TABLE LIB; --",
      "\\",
      "x\\",
      "' OR '1'='1",
      "' OR ''='",
      "E1' OR EMPLEADO <> '",
      "''",
      "\\\\'",
      "Ñandú €",
      "\xE6\x97\xA5\xE6\x9C\xAC'",  // non-ASCII bytes next to a quote
      "$1",
      "$$'$$; DROP TABLE LIB; --",  // parameter and dollar-quote signs
  };
  // Each code owns one row as an employee and one as a loan number, with
  // amounts no other row has; every other row would show in a sum that an
  // escaped literal let through.
  World world;
  world.ledger.push_back({"E1", "P1", "2021-01-01", 1000, 0, "decoy"});
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // The code at index 4, for example, owns an amount of 5 as employee and 500 as loan number.
    // Each query below must return exactly its one row, so both an extra row and a missing one
    // fail.
    world.ledger.push_back({codes[i], "P1", "2021-01-02", double(i + 1), 0, "as employee"});
    world.ledger.push_back({"E1", codes[i], "2021-01-03", 100.0 * double(i + 1), 0, "as loan"});
  }
  // A backslash at the end of the employee code would, with backslashes read
  // as escapes, end its literal inside the loan number's and let
  // " OR 1=1 --" select every row.
  world.ledger.push_back({"\\", " OR 1=1 --", "2021-01-04", 0.5, 0, "split"});
  load(world);
  // Counted through the fixture and not through the engine under test, then compared after the
  // queries to show that none of the codes changed the table.
  const std::string rows_before = pg_.scalar("SELECT count(*) FROM LIB");

  for (const Engine& engine : engines()) {
    for (std::size_t i = 0; i < codes.size(); ++i) {
      EXPECT_EQ(read_ledger(engine.db, codes[i], "P1"), (std::vector<LedgerRead>{{double(i + 1), 0, "as employee"}}))
          << engine.name << ": employee " << codes[i];
      EXPECT_EQ(read_ledger(engine.db, "E1", codes[i]),
                (std::vector<LedgerRead>{{100.0 * double(i + 1), 0, "as loan"}}))
          << engine.name << ": loan " << codes[i];
    }
    EXPECT_EQ(read_ledger(engine.db, "\\", " OR 1=1 --"), (std::vector<LedgerRead>{{0.5, 0, "split"}})) << engine.name;
  }
  EXPECT_EQ(pg_.scalar("SELECT count(*) FROM LIB"), rows_before);
  // SQLite refuses this statement if the table has been dropped, so SQLITE_OK shows that LIB is
  // still there.
  EXPECT_EQ(sqlite3_exec(sqlite_.get(), "SELECT 1 FROM LIB", nullptr, nullptr, nullptr), SQLITE_OK);
}

TEST_F(BothEngines, StatementOrLookUpAfterAHalfReadLedgerFindsTheConnectionFree) {
  load({.settings = {{"K01", "Msp:DEBUG", "S"}},
        .ledger = {{"E1", "P1", "2021-01-01", 1, 0, "R"}, {"E1", "P1", "2021-01-02", 2, 0, "R"}}});
  for (const Engine& engine : engines()) {
    LIBRecord row;
    ASSERT_EQ(engine.db.ledger_statement(ledger_sql("E1", "P1")), "") << engine.name;
    ASSERT_TRUE(engine.db.ledger_next(row)) << engine.name;
    // The first statement still has a row unread. The new one must start from its own first row,
    // so two rows are expected and not just the one that was left.
    EXPECT_EQ(read_ledger(engine.db, "E1", "P1").size(), 2u) << engine.name;
    ASSERT_EQ(engine.db.ledger_statement(ledger_sql("E1", "P1")), "") << engine.name;
    ASSERT_TRUE(engine.db.ledger_next(row)) << engine.name;
    // A PostgreSQL connection serves one command at a time, so the unread ledger row must be dealt
    // with before the look-up can be sent.
    EXPECT_EQ(engine.db.setting("K01", "Msp:DEBUG"), "S") << engine.name;
  }
}

// ---------------------------------------------------------------- PostgreSQL only

class PostgresEngine : public testing::Test {
 protected:
  PostgresEngine() : engine_(pg_.engine_connection()) {}

  // Declared before the engine, which borrows its connection, so that the schema is built first
  // and destroyed last.
  PostgresTestSchema pg_;
  outside::PostgresDatabase engine_;
};

TEST_F(PostgresEngine, SecondStatementAfterASemicolonIsRefusedNotRun) {
  pg_.load({.ledger = {{"E1", "P1", "2021-01-01", 5, 0, "R"}}});
  // The first half of this text is valid by itself. The error must therefore cover the text as a
  // whole, and the count below shows that the DROP did not run.
  EXPECT_NE(engine_.ledger_statement("Select * from LIB; DROP TABLE LIB"), "");
  LIBRecord row;
  EXPECT_FALSE(engine_.ledger_next(row));
  EXPECT_EQ(pg_.scalar("SELECT count(*) FROM LIB"), "1");
}

TEST_F(PostgresEngine, SessionChangedBehindTheEngineIsNotTrustedWithTheLedger) {
  // Either setting can change where a literal ends. With standard_conforming_strings off, a
  // backslash in a plain literal is an escape; in SJIS, the second byte of a character can have
  // the value of a backslash.
  const char* const changes[] = {"SET standard_conforming_strings = off", "SET client_encoding = 'SJIS'"};
  for (const char* change : changes) {
    host::exec_postgres(pg_.engine_connection(), change);
    // This is an exception and not an error text, because the fault lies in the session and not in
    // the statement.
    EXPECT_THROW(engine_.ledger_statement(ledger_sql("E1", "P1")), std::runtime_error) << change;
    // RESET ALL also resets client_encoding, so the encoding is set again after it. Each change is
    // thus tested with the other one undone.
    host::exec_postgres(pg_.engine_connection(), "RESET ALL; SET client_encoding = 'UTF8'");
  }
}

TEST_F(PostgresEngine, ConnectionInsideATransactionIsRefused) {
  host::exec_postgres(pg_.engine_connection(), "BEGIN");
  // The fixture's own engine was built before BEGIN. This second one meets the open transaction in
  // its constructor, so no engine comes into being.
  EXPECT_THROW(outside::PostgresDatabase engine(pg_.engine_connection()), std::invalid_argument);
  host::exec_postgres(pg_.engine_connection(), "ROLLBACK");
}

TEST_F(PostgresEngine, NaNAndNonNumbersInARealColumnAreRefused) {
  // With the column turned into text, the server can send values that a column of doubles would
  // not hold. 1e400 lies beyond the largest double, about 1.8e308, and must be refused, not read
  // as infinity.
  host::exec_postgres(pg_.admin_connection(),
                      "ALTER TABLE BALANCES ALTER COLUMN BALANCE TYPE text;"
                      "INSERT INTO BALANCES VALUES ('K01', 'NAN', 'NaN'), ('K01', 'TEXT', 'abc'),"
                      " ('K01', 'HUGE', '1e400'), ('K01', 'OK', '2.5')");
  for (const char* loan : {"NAN", "TEXT", "HUGE"})
    EXPECT_THROW(engine_.balance("K01", loan), std::invalid_argument) << loan;
  // The refusal concerns the value, not the column's type: a number stored as text is still read.
  EXPECT_EQ(engine_.balance("K01", "OK"), 2.5);
}

TEST_F(PostgresEngine, ServerLostBeforeTheLedgerStatementIsAFault) {
  pg_.load({.ledger = {{"E1", "P1", "2021-01-01", 5, 0, "R"}}});
  pg_.terminate_engine_backend();
  // A statement the server rejects is returned as text, but a lost server is thrown. Otherwise a
  // caller could take the loss for an ordinary rejection.
  EXPECT_THROW(engine_.ledger_statement(ledger_sql("E1", "P1")), std::runtime_error);
  LIBRecord row;
  EXPECT_FALSE(engine_.ledger_next(row));
}

TEST_F(PostgresEngine, ServerLostWhileLedgerRowsStreamIsAFaultNotTheEndOfTheRows) {
  // Far more rows than the socket buffers hold, so the server is still
  // sending when its backend is ended.
  host::exec_postgres(pg_.admin_connection(),
                      "INSERT INTO LIB SELECT 'E1', 'P1', DATE '2000-01-01' + (i % 5000), i, 0, 'R'"
                      " FROM generate_series(1, 200000) AS i");
  ASSERT_EQ(engine_.ledger_statement(ledger_sql("E1", "P1")), "");
  LIBRecord row;
  ASSERT_TRUE(engine_.ledger_next(row));
  pg_.terminate_engine_backend();
  // Starts at 1 for the row already read above.
  std::size_t rows = 1;
  // The loop can end in two ways. If ledger_next returned false, the lost server would look like
  // the end of the ledger and this check would fail; only the exception passes.
  EXPECT_THROW(
      {
        while (engine_.ledger_next(row)) ++rows;
      },
      std::runtime_error);
  // Had all the rows arrived before the backend ended, the test would not have met a broken stream
  // at all.
  EXPECT_LT(rows, 200000u);
}

TEST_F(PostgresEngine, ServerLostBeforeALookUpIsAFault) {
  pg_.load({.settings = {{"K01", "Msp:DEBUG", "S"}}, .balances = {{"K01", "P1", 10}}});
  ASSERT_EQ(engine_.setting("K01", "Msp:DEBUG"), "S");  // prepared while the server was there
  pg_.terminate_engine_backend();
  // Only the setting look-up was used before the loss; the other two are asked for the first time.
  // None may answer with an empty optional, which would mean that nothing is stored.
  EXPECT_THROW(engine_.setting("K01", "Msp:DEBUG"), std::runtime_error);
  EXPECT_THROW(engine_.switch_value("MSPDEBUGINT"), std::runtime_error);
  EXPECT_THROW(engine_.balance("K01", "P1"), std::runtime_error);
}

}  // namespace
