// The liquidation's snapshot of SETTINGS and SWITCHES answers every look-up
// exactly as the look-up statements do on the same tables, on each engine:
// the same rows are stored in SQLite or on the test server, and each look-up
// is asked both ways.
#include "outside/engines/postgres/settings_snapshot.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/store/sqlite/connection.h"
#include "host/store/sqlite/schema.h"
#include "outside/engines/postgres/database.h"
#include "outside/engines/sqlite/database.h"
#include "outside/engines/sqlite/settings_snapshot.h"
#include "postgres_payroll.h"
#include "postgres_world.h"

namespace {

using payroll_test::Engine;
using Lookups = std::vector<std::pair<std::string, std::string>>;

// An answer, or the refusal it was given.  A PostgreSQL error's text is the
// server's, worded by where it met the key, so only its kind counts there.
struct Answer {
  std::optional<std::string> value;
  std::string refusal;
  bool operator==(const Answer&) const = default;
};

template <typename Lookup>
Answer ask(Engine engine, Lookup lookup) {
  try {
    return {lookup(), {}};
  } catch (const std::invalid_argument& e) {
    return {std::nullopt, std::string("invalid: ") + e.what()};
  } catch (const std::exception& e) {
    return {std::nullopt, engine == Engine::sqlite ? e.what() : "failed"};
  }
}

// The payroll tables of one engine, a database that asks them by statement
// and one that asks the snapshot read from them.
class SnapshotWorld {
 public:
  explicit SnapshotWorld(Engine engine) : engine_(engine) {
    if (engine == Engine::sqlite) {
      sqlite_ = host::open_sqlite(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
      host::exec_sqlite(sqlite_.get(), host::sqlite_schema);
      by_statement_ = std::make_unique<outside::SqliteDatabase>(sqlite_.get());
      by_snapshot_ = std::make_unique<outside::SqliteDatabase>(sqlite_.get());
    } else {
      pg_.emplace();
      by_statement_ = std::make_unique<outside::PostgresDatabase>(pg_->engine_connection());
      by_snapshot_ = std::make_unique<outside::PostgresDatabase>(pg_->engine_connection());
    }
  }

  void exec(const std::string& sql) {
    if (engine_ == Engine::sqlite)
      host::exec_sqlite(sqlite_.get(), sql.c_str());
    else
      host::exec_postgres(pg_->admin_connection(), sql.c_str());
  }

  // Read as a liquidation reads it; on PostgreSQL inside a transaction,
  // which stays usable whatever the reading met.
  std::shared_ptr<const outside::SettingsSnapshot> read_snapshot() {
    if (engine_ == Engine::sqlite) return outside::read_sqlite_settings_snapshot(sqlite_.get());
    exec("BEGIN ISOLATION LEVEL REPEATABLE READ");
    auto snapshot = outside::read_postgres_settings_snapshot(pg_->admin_connection());
    EXPECT_EQ(pg_->scalar("SELECT 'usable'"), "usable");
    exec("COMMIT");
    return snapshot;
  }

  void fill(const std::string& sql) {
    exec(sql);
    auto snapshot = read_snapshot();
    ASSERT_NE(snapshot, nullptr);
    use_snapshot(std::move(snapshot));
  }

  void expect_same_setting(const std::string& concept_code, const std::string& name) {
    const Answer statement = ask(engine_, [&] { return by_statement_->setting(concept_code, name); });
    const Answer snapshot = ask(engine_, [&] { return by_snapshot_->setting(concept_code, name); });
    EXPECT_EQ(statement, snapshot) << "(" << concept_code << ", " << name << "): statement gives "
                                   << statement.value.value_or("nothing") << statement.refusal << ", snapshot "
                                   << snapshot.value.value_or("nothing") << snapshot.refusal;
  }

  void expect_same_switch(const std::string& name) {
    const Answer statement = ask(engine_, [&] { return by_statement_->switch_value(name); });
    const Answer snapshot = ask(engine_, [&] { return by_snapshot_->switch_value(name); });
    EXPECT_EQ(statement, snapshot) << name << ": statement gives " << statement.value.value_or("nothing")
                                   << statement.refusal << ", snapshot " << snapshot.value.value_or("nothing")
                                   << snapshot.refusal;
  }

  void expect_same(const Lookups& settings, const std::vector<std::string>& switches) {
    for (const auto& [concept_code, name] : settings) expect_same_setting(concept_code, name);
    for (const std::string& name : switches) expect_same_switch(name);
  }

  outside::PayrollDatabase& by_statement() { return *by_statement_; }

 private:
  void use_snapshot(std::shared_ptr<const outside::SettingsSnapshot> snapshot) {
    if (engine_ == Engine::sqlite)
      static_cast<outside::SqliteDatabase&>(*by_snapshot_).use_snapshot(std::move(snapshot));
    else
      static_cast<outside::PostgresDatabase&>(*by_snapshot_).use_snapshot(std::move(snapshot));
  }

  Engine engine_;
  host::SqliteConnection sqlite_;
  std::optional<test_support::PostgresTestSchema> pg_;
  std::unique_ptr<outside::PayrollDatabase> by_statement_;
  std::unique_ptr<outside::PayrollDatabase> by_snapshot_;
};

class SettingsSnapshot : public ::testing::TestWithParam<Engine>, public SnapshotWorld {
 protected:
  SettingsSnapshot() : SnapshotWorld(GetParam()) {}
};

// What one engine's tables alone can hold: SQLite's keys of any type,
// PostgreSQL's NULL keys in tables without their key.
const char* const sqlite_own_rows = R"sql(
    INSERT INTO SETTINGS VALUES ('T' || char(9), 'N', 'tab');
    INSERT INTO SETTINGS VALUES (7, 1.5, 42);
    INSERT INTO SETTINGS VALUES (x'4B42', 'blob key', 'blob');
    INSERT INTO SETTINGS VALUES (NULL, 'no concept', 'x');
    INSERT INTO SETTINGS VALUES ('BIN', 'value', x'00FF');
    INSERT INTO SETTINGS VALUES (' LEAD', 'n', 'leading blank');
    INSERT INTO SWITCHES VALUES ('BIN', x'01');
)sql";
const char* const postgres_own_rows = R"sql(
    INSERT INTO SETTINGS VALUES (E'T\t', 'N', 'tab');
    ALTER TABLE SETTINGS DROP CONSTRAINT settings_pkey, ALTER COLUMN CONCEPT DROP NOT NULL,
      ALTER COLUMN NAME DROP NOT NULL;
    ALTER TABLE SWITCHES DROP CONSTRAINT switches_pkey, ALTER COLUMN NAME DROP NOT NULL;
    INSERT INTO SETTINGS VALUES (NULL, 'no concept', 'x');
    INSERT INTO SETTINGS VALUES ('NONAME', NULL, 'x');
    INSERT INTO SETTINGS VALUES (' LEAD', 'a b', 'leading and inner blanks');
    INSERT INTO SWITCHES VALUES (NULL, '3');
)sql";

// Case and trailing blanks; blanks that are not trailing; a tab, which is no
// blank; letters beyond ASCII, which neither side folds (é, ß, the dotless
// ı, ﬀ, whose upper case under a Unicode locale would differ); numbers and
// binary data as keys (SQLite); NULL keys and values; two keys that fold
// alike, the first row winning; keys of blanks only and empty keys; a key
// holding a NUL.  Every look-up is asked on both engines.
TEST_P(SettingsSnapshot, SettingsMatchLikeTheStatementsWhateverTheKeys) {
  fill(std::string(R"sql(
    INSERT INTO SETTINGS VALUES ('K01', 'Msp:DEBUG', 'S');
    INSERT INTO SETTINGS VALUES ('k01  ', 'MSP:VERIFICAPAG ', 'first');
    INSERT INTO SETTINGS VALUES ('K01', 'msp:verificapag', 'second');
    INSERT INTO SETTINGS VALUES ('é', 'Ñame', 'accented');
    INSERT INTO SETTINGS VALUES ('straße', 'ıx', 'sharp s and dotless i');
    INSERT INTO SETTINGS VALUES ('ﬀ', 'n', 'ligature');
    INSERT INTO SETTINGS VALUES ('NOVALUE', 'n', NULL);
    INSERT INTO SETTINGS VALUES ('   ', '', 'blank keys');
    INSERT INTO SWITCHES VALUES ('MSPDEBUGINT ', '1');
    INSERT INTO SWITCHES VALUES ('mspdebugint', '2');
    INSERT INTO SWITCHES VALUES ('é', 'accented');
  )sql") +
       (GetParam() == Engine::sqlite ? sqlite_own_rows : postgres_own_rows));
  expect_same({{"K01", "Msp:DEBUG"},
               {"k01", "msp:debug   "},
               {"K01", "Msp:VerificaPag"},
               {"K01 ", "MSP:VERIFICAPAG"},
               {"K01", "Msp:CuotasAtrasadas"},
               {"K0", "Msp:DEBUG"},
               {"K011", "Msp:DEBUG"},
               {"T\t", "N"},
               {"T", "N"},
               {"T\t ", "n"},
               {"é", "Ñame"},
               {"É", "ÑAME"},
               {"é", "ñame"},
               {"STRASSE", "IX"},
               {"STRAßE", "ıX"},
               {"straße", "IX"},
               {"ﬀ", "N"},
               {"FF", "N"},
               {"7", "1.5"},
               {"7 ", "1.50"},
               {"KB", "BLOB KEY"},
               {"", "no concept"},
               {"NONAME", ""},
               {"NOVALUE", "N"},
               {"BIN", "VALUE"},
               {"LEAD", "N"},
               {" LEAD", "N"},
               {" LEAD", "A B"},
               {"LEAD", "A B"},
               {" lead ", "a b "},
               {"", ""},
               {" ", "  "},
               {std::string("K01\0", 4), "Msp:DEBUG"},
               {"K01", std::string("Msp:DEBUG\0x", 11)}},
              {"MSPDEBUGINT", "MspDebugInt  ", "É", "é", "BIN", "OTHER", "", std::string("A\0", 2)});
}

// A snapshot of more rows than it may hold, in either table, is not made:
// the look-ups are left to the statements.
TEST_P(SettingsSnapshot, TablesTooLargeForASnapshotAreLeftToTheStatements) {
  const std::string rows = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i <= " +
                           std::to_string(outside::most_rows_in_a_snapshot) + ") ";
  for (const std::string& too_many : {rows + "INSERT INTO SETTINGS SELECT 'C' || i, 'N', 'v' FROM n",
                                      rows + "INSERT INTO SWITCHES SELECT 'S' || i, 'v' FROM n"}) {
    exec("DELETE FROM SETTINGS; DELETE FROM SWITCHES");
    fill("INSERT INTO SWITCHES VALUES ('A', '1')");
    exec(too_many);
    EXPECT_EQ(read_snapshot(), nullptr) << too_many;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, SettingsSnapshot, testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& info) { return payroll_test::engine_name(info.param); });

// SQLite folds text keys in the reader rather than in the engine.
class SnapshotAgainstStatements : public ::testing::Test, public SnapshotWorld {
 protected:
  SnapshotAgainstStatements() : SnapshotWorld(Engine::sqlite) {}
};

// Tables keyed by text only, as nearly every payroll's are, have their keys
// folded by the reader rather than by the engine: the same answers, down to
// blanks that are not trailing, other whitespace, bytes above 127 and a NUL
// inside a key.
TEST_F(SnapshotAgainstStatements, TextKeysFoldLikeTheStatements) {
  fill(R"sql(
    INSERT INTO SETTINGS VALUES ('k01  ', 'Msp:VerificaPag ', 'first');
    INSERT INTO SETTINGS VALUES ('K01', 'MSP:VERIFICAPAG', 'second');
    INSERT INTO SETTINGS VALUES ('T' || char(9), 'n' || char(0) || 'z', 'tab and nul');
    INSERT INTO SETTINGS VALUES ('é', 'ñame ', 'accented');
    INSERT INTO SETTINGS VALUES (' lead', 'a b', 'inner blank');
    INSERT INTO SETTINGS VALUES ('   ', '', 'blank keys');
    INSERT INTO SETTINGS VALUES ('BIN', 'value', x'00FF');
    INSERT INTO SETTINGS VALUES (NULL, 'no concept', 'x');
    INSERT INTO SWITCHES VALUES ('mspDebugInt ', '1');
    INSERT INTO SWITCHES VALUES ('MSPDEBUGINT', '2');
  )sql");
  expect_same({{"K01", "MSP:VERIFICAPAG"},
               {"k01 ", "msp:verificapag"},
               {"T\t", std::string("N\0Z", 3)},
               {"T", "N"},
               {"é", "ñame"},
               {"É", "ñAME"},
               {" LEAD", "A B"},
               {"LEAD", "A B"},
               {"", ""},
               {" ", "  "},
               {"BIN", "VALUE"},
               {"", "no concept"}},
              {"MSPDEBUGINT", "mspdebugint  ", "OTHER"});
}

// A key that is not text, here in the last table read, has both tables read
// again with the engine's folding, which turns the number or blob into text.
TEST_F(SnapshotAgainstStatements, AKeyThatIsNotTextIsFoldedByTheEngine) {
  for (const char* odd_switch :
       {"INSERT INTO SWITCHES VALUES (2.5e20, 'real')", "INSERT INTO SWITCHES VALUES (x'6162', 'blob')"}) {
    exec("DELETE FROM SETTINGS; DELETE FROM SWITCHES;");
    fill(std::string(R"sql(
      INSERT INTO SETTINGS VALUES ('k01', 'a ', 'first');
      INSERT INTO SETTINGS VALUES ('K01', 'A', 'second');
      INSERT INTO SWITCHES VALUES ('s', 'text key');
    )sql") +
         odd_switch);
    expect_same({{"K01", "A"}}, {"S", "2.5E+20", "2.5e+20", "AB", "ab"});
  }
}

// PostgreSQL folds keys on the server, with rtrim() and upper().
class PostgresSnapshotAgainstStatements : public ::testing::Test, public SnapshotWorld {
 protected:
  PostgresSnapshotAgainstStatements() : SnapshotWorld(Engine::postgres) {}
};

// A payroll made by another program may key the tables by blank-padded
// characters; rtrim() then reads them as text without their padding, on
// both sides alike.
TEST_F(PostgresSnapshotAgainstStatements, BlankPaddedKeysMatchLikeTheStatements) {
  fill(R"sql(
    ALTER TABLE SETTINGS ALTER COLUMN CONCEPT TYPE char(12), ALTER COLUMN NAME TYPE char(30);
    ALTER TABLE SWITCHES ALTER COLUMN NAME TYPE char(20);
    INSERT INTO SETTINGS VALUES ('k01', 'Msp:Debug', 'padded');
    INSERT INTO SWITCHES VALUES ('MspDebugInt', '1');
  )sql");
  expect_same({{"K01", "MSP:DEBUG"}, {"k01      ", "msp:debug"}, {"K0", "MSP:DEBUG"}},
              {"MSPDEBUGINT", "mspdebugint   ", "MSPDEBUG"});
}

// Keys the server will not fold (rtrim() takes no number) leave the
// look-ups to the statements, which meet the same refusal; the
// liquidation's transaction goes on.
TEST_F(PostgresSnapshotAgainstStatements, KeysTheServerCannotFoldAreLeftToTheStatements) {
  exec("ALTER TABLE SWITCHES ALTER COLUMN NAME TYPE integer USING 0; INSERT INTO SWITCHES VALUES (7, '1')");
  EXPECT_EQ(read_snapshot(), nullptr);
  EXPECT_THROW(by_statement().switch_value("7"), std::runtime_error);
}

}  // namespace
