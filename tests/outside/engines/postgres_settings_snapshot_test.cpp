// The liquidation's snapshot of SETTINGS and SWITCHES read from PostgreSQL
// answers every look-up exactly as the look-up statements do on the same
// tables: the same rows on the test server, each look-up asked both ways.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "outside/engines/postgres/database.h"
#include "outside/engines/postgres/settings_snapshot.h"
#include "postgres_world.h"

namespace {

using test_support::PostgresTestSchema;

// An answer, or the kind of refusal it was given.
struct Answer {
  std::optional<std::string> value;
  std::string refusal;
  bool operator==(const Answer&) const = default;
};

template <typename Lookup>
Answer ask(Lookup lookup) {
  try {
    return {lookup(), {}};
  } catch (const std::invalid_argument& e) {
    return {std::nullopt, std::string("invalid: ") + e.what()};
  } catch (const std::exception& e) {
    return {std::nullopt, "failed"};
  }
}

class PostgresSnapshotAgainstStatements : public ::testing::Test {
 protected:
  PostgresSnapshotAgainstStatements() : by_statement_(pg_.engine_connection()), by_snapshot_(pg_.engine_connection()) {}

  void exec(const std::string& sql) { host::exec_postgres(pg_.admin_connection(), sql.c_str()); }

  // Read as a liquidation reads it: inside a transaction, which stays
  // usable whatever the reading met.
  std::shared_ptr<const outside::SettingsSnapshot> read_snapshot() {
    exec("BEGIN ISOLATION LEVEL REPEATABLE READ");
    auto snapshot = outside::read_postgres_settings_snapshot(pg_.admin_connection());
    EXPECT_EQ(pg_.scalar("SELECT 'usable'"), "usable");
    exec("COMMIT");
    return snapshot;
  }

  void fill(const std::string& sql) {
    exec(sql);
    auto snapshot = read_snapshot();
    ASSERT_NE(snapshot, nullptr);
    by_snapshot_.use_snapshot(std::move(snapshot));
  }

  void expect_same_setting(const std::string& concept_code, const std::string& name) {
    const Answer statement = ask([&] { return by_statement_.setting(concept_code, name); });
    const Answer snapshot = ask([&] { return by_snapshot_.setting(concept_code, name); });
    EXPECT_EQ(statement, snapshot) << "(" << concept_code << ", " << name << "): statement gives "
                                   << statement.value.value_or("nothing") << statement.refusal << ", snapshot "
                                   << snapshot.value.value_or("nothing") << snapshot.refusal;
  }

  void expect_same_switch(const std::string& name) {
    const Answer statement = ask([&] { return by_statement_.switch_value(name); });
    const Answer snapshot = ask([&] { return by_snapshot_.switch_value(name); });
    EXPECT_EQ(statement, snapshot) << name << ": statement gives " << statement.value.value_or("nothing")
                                   << statement.refusal << ", snapshot " << snapshot.value.value_or("nothing")
                                   << snapshot.refusal;
  }

  PostgresTestSchema pg_;
  outside::PostgresDatabase by_statement_;
  outside::PostgresDatabase by_snapshot_;
};

// Case and trailing blanks; blanks that are not trailing; a tab, which is no
// blank; letters beyond ASCII, which neither side folds (é, ß, the dotless
// ı, ﬀ, whose upper case under a Unicode locale would differ); NULL keys
// and values; two keys that fold alike, the first row winning; keys of
// blanks only and empty keys; a key holding a NUL, which neither side takes.
TEST_F(PostgresSnapshotAgainstStatements, SettingsMatchLikeTheStatementsWhateverTheKeys) {
  fill(R"sql(
    INSERT INTO SETTINGS VALUES ('K01', 'Msp:DEBUG', 'S');
    INSERT INTO SETTINGS VALUES ('k01  ', 'MSP:VERIFICAPAG ', 'first');
    INSERT INTO SETTINGS VALUES ('K01', 'msp:verificapag', 'second');
    INSERT INTO SETTINGS VALUES (E'T\t', 'N', 'tab');
    INSERT INTO SETTINGS VALUES ('é', 'Ñame', 'accented');
    INSERT INTO SETTINGS VALUES ('straße', 'ıx', 'sharp s and dotless i');
    INSERT INTO SETTINGS VALUES ('ﬀ', 'n', 'ligature');
    ALTER TABLE SETTINGS DROP CONSTRAINT settings_pkey, ALTER COLUMN CONCEPT DROP NOT NULL,
      ALTER COLUMN NAME DROP NOT NULL;
    ALTER TABLE SWITCHES DROP CONSTRAINT switches_pkey, ALTER COLUMN NAME DROP NOT NULL;
    INSERT INTO SETTINGS VALUES (NULL, 'no concept', 'x');
    INSERT INTO SETTINGS VALUES ('NONAME', NULL, 'x');
    INSERT INTO SETTINGS VALUES ('NOVALUE', 'n', NULL);
    INSERT INTO SETTINGS VALUES (' LEAD', 'a b', 'leading and inner blanks');
    INSERT INTO SETTINGS VALUES ('   ', '', 'blank keys');
    INSERT INTO SWITCHES VALUES ('MSPDEBUGINT ', '1');
    INSERT INTO SWITCHES VALUES ('mspdebugint', '2');
    INSERT INTO SWITCHES VALUES (NULL, '3');
    INSERT INTO SWITCHES VALUES ('é', 'accented');
  )sql");
  const std::vector<std::pair<std::string, std::string>> lookups = {{"K01", "Msp:DEBUG"},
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
                                                                    {"", "no concept"},
                                                                    {"NONAME", ""},
                                                                    {"NOVALUE", "N"},
                                                                    {" LEAD", "A B"},
                                                                    {"LEAD", "A B"},
                                                                    {" lead ", "a b "},
                                                                    {"", ""},
                                                                    {" ", "  "},
                                                                    {std::string("K01\0", 4), "Msp:DEBUG"},
                                                                    {"K01", std::string("Msp:DEBUG\0x", 11)}};
  for (const auto& [concept_code, name] : lookups) expect_same_setting(concept_code, name);
  for (const std::string& name :
       std::vector<std::string>{"MSPDEBUGINT", "MspDebugInt  ", "É", "é", "OTHER", "", std::string("A\0", 2)})
    expect_same_switch(name);
}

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
  for (const auto& [concept_code, name] : std::vector<std::pair<std::string, std::string>>{
           {"K01", "MSP:DEBUG"}, {"k01      ", "msp:debug"}, {"K0", "MSP:DEBUG"}})
    expect_same_setting(concept_code, name);
  for (const char* name : {"MSPDEBUGINT", "mspdebugint   ", "MSPDEBUG"}) expect_same_switch(name);
}

// Keys the server will not fold (rtrim() takes no number) leave the
// look-ups to the statements, which meet the same refusal; the
// liquidation's transaction goes on.
TEST_F(PostgresSnapshotAgainstStatements, KeysTheServerCannotFoldAreLeftToTheStatements) {
  exec("ALTER TABLE SWITCHES ALTER COLUMN NAME TYPE integer USING 0; INSERT INTO SWITCHES VALUES (7, '1')");
  EXPECT_EQ(read_snapshot(), nullptr);
  EXPECT_THROW(by_statement_.switch_value("7"), std::runtime_error);
}

TEST_F(PostgresSnapshotAgainstStatements, TablesTooLargeForASnapshotAreLeftToTheStatements) {
  exec("INSERT INTO SWITCHES SELECT 'S' || i, i FROM generate_series(1, " +
       std::to_string(outside::most_rows_in_a_snapshot + 1) + ") AS i");
  EXPECT_EQ(read_snapshot(), nullptr);
}

}  // namespace
