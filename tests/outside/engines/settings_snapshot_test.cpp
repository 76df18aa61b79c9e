// The liquidation's snapshot of SETTINGS and SWITCHES answers every look-up
// exactly as the look-up statements do on the same tables: the same rows are
// stored in SQLite and each look-up is asked both ways.
#include "outside/engines/sqlite/settings_snapshot.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/store/sqlite/connection.h"
#include "host/store/sqlite/schema.h"
#include "outside/engines/sqlite/database.h"

namespace {

// An answer, or the refusal it was given.
struct Answer {
  std::optional<std::string> value;
  std::string refusal;
  bool operator==(const Answer&) const = default;
};

template <typename Lookup>
Answer ask(Lookup lookup) {
  try {
    return {lookup(), {}};
  } catch (const std::exception& e) {
    return {std::nullopt, e.what()};
  }
}

class SnapshotAgainstStatements : public ::testing::Test {
 protected:
  SnapshotAgainstStatements()
      : db_(host::open_sqlite(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)),
        by_statement_(db_.get()),
        by_snapshot_(db_.get()) {
    host::exec_sqlite(db_.get(), host::sqlite_schema);
  }

  void fill(const char* sql) {
    host::exec_sqlite(db_.get(), sql);
    by_snapshot_.use_snapshot(outside::read_sqlite_settings_snapshot(db_.get()));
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
    EXPECT_EQ(statement, snapshot) << name;
  }

  host::SqliteConnection db_;
  outside::SqliteDatabase by_statement_;
  outside::SqliteDatabase by_snapshot_;
};

TEST_F(SnapshotAgainstStatements, SettingsMatchLikeTheStatementsWhateverTheKeys) {
  // Case and trailing blanks, a tab that is not a blank, bytes above 127,
  // numbers and binary data as keys, NULL keys, two keys that fold alike
  // (the first row wins), and a value that is binary data.
  fill(R"sql(
    INSERT INTO SETTINGS VALUES ('K01', 'Msp:DEBUG', 'S');
    INSERT INTO SETTINGS VALUES ('k01  ', 'MSP:VERIFICAPAG ', 'first');
    INSERT INTO SETTINGS VALUES ('K01', 'msp:verificapag', 'second');
    INSERT INTO SETTINGS VALUES ('T' || char(9), 'N', 'tab');
    INSERT INTO SETTINGS VALUES ('é', 'Ñame', 'accented');
    INSERT INTO SETTINGS VALUES (7, 1.5, 42);
    INSERT INTO SETTINGS VALUES (x'4B42', 'blob key', 'blob');
    INSERT INTO SETTINGS VALUES (NULL, 'no concept', 'x');
    INSERT INTO SETTINGS VALUES ('NOVALUE', 'n', NULL);
    INSERT INTO SETTINGS VALUES ('BIN', 'value', x'00FF');
    INSERT INTO SETTINGS VALUES (' LEAD', 'n', 'leading blank');
    INSERT INTO SWITCHES VALUES ('MSPDEBUGINT ', '1');
    INSERT INTO SWITCHES VALUES ('mspdebugint', '2');
    INSERT INTO SWITCHES VALUES ('BIN', x'01');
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
                                                                    {"7", "1.5"},
                                                                    {"7 ", "1.50"},
                                                                    {"KB", "BLOB KEY"},
                                                                    {"", "no concept"},
                                                                    {"NOVALUE", "N"},
                                                                    {"BIN", "VALUE"},
                                                                    {"LEAD", "N"},
                                                                    {" LEAD", "N"},
                                                                    {"", ""}};
  for (const auto& [concept_code, name] : lookups) expect_same_setting(concept_code, name);
  for (const char* name : {"MSPDEBUGINT", "MspDebugInt  ", "BIN", "OTHER", ""}) expect_same_switch(name);
}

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
  const std::vector<std::pair<std::string, std::string>> lookups = {{"K01", "MSP:VERIFICAPAG"},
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
                                                                    {"", "no concept"}};
  for (const auto& [concept_code, name] : lookups) expect_same_setting(concept_code, name);
  for (const char* name : {"MSPDEBUGINT", "mspdebugint  ", "OTHER"}) expect_same_switch(name);
}

// A key that is not text, here in the last table read, has both tables read
// again with the engine's folding, which turns the number or blob into text.
TEST_F(SnapshotAgainstStatements, AKeyThatIsNotTextIsFoldedByTheEngine) {
  for (const char* odd_switch :
       {"INSERT INTO SWITCHES VALUES (2.5e20, 'real')", "INSERT INTO SWITCHES VALUES (x'6162', 'blob')"}) {
    host::exec_sqlite(db_.get(), "DELETE FROM SETTINGS; DELETE FROM SWITCHES;");
    fill((std::string(R"sql(
      INSERT INTO SETTINGS VALUES ('k01', 'a ', 'first');
      INSERT INTO SETTINGS VALUES ('K01', 'A', 'second');
      INSERT INTO SWITCHES VALUES ('s', 'text key');
    )sql") +
          odd_switch)
             .c_str());
    expect_same_setting("K01", "A");
    for (const char* name : {"S", "2.5E+20", "2.5e+20", "AB", "ab"}) expect_same_switch(name);
  }
}

TEST_F(SnapshotAgainstStatements, TablesTooLargeForASnapshotAreLeftToTheStatements) {
  fill("INSERT INTO SWITCHES VALUES ('A', '1')");
  host::exec_sqlite(db_.get(), ("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i <= " +
                                std::to_string(outside::most_rows_in_a_snapshot) +
                                ") INSERT INTO SETTINGS SELECT 'C' || i, 'N', i FROM n")
                                   .c_str());
  EXPECT_EQ(outside::read_sqlite_settings_snapshot(db_.get()), nullptr);
}

}  // namespace
