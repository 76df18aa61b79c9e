// A worker's connection remembers the last balance it looked up.  The
// remembered balance must never stand for another loan's, outlive the read
// transaction that fixes the payroll, or hide a refusal.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "host/store/sqlite/connection.h"
#include "host/store/sqlite/schema.h"
#include "outside/engines/sqlite/database.h"

namespace {

// Checks one engine that has remembering switched on, over a fresh in-memory SQLite database for
// each test. The tests change the table through exec() on the very connection the engine reads, so
// a stale answer shows up as the old number. What varies is whether a read transaction is open
// when a look-up or a change happens.
class RememberedBalance : public ::testing::Test {
 protected:
  RememberedBalance()
      : db_(host::open_sqlite(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)), engine_(db_.get()) {
    host::exec_sqlite(db_.get(), host::sqlite_schema);
    // SQLite keeps 'abc' as text, which gives K01/P9 a row whose balance cannot be read as a
    // number.
    host::exec_sqlite(db_.get(),
                      "INSERT INTO BALANCES VALUES ('K01', 'P1', 100), ('K01', 'P2', 200), ('K02', 'P1', 300), "
                      "('K01', 'P9', 'abc')");
    engine_.remember_last_balance();
  }

  void exec(const char* sql) { host::exec_sqlite(db_.get(), sql); }
  // Starts a read transaction as a worker's connection does.
  void begin_reading() { exec("BEGIN; SELECT count(*) FROM BALANCES;"); }
  std::optional<double> balance(const char* concept_code, const char* loan) {
    return engine_.balance(concept_code, loan);
  }

  // Declared before engine_, which holds its raw pointer: it is opened first and closed last.
  host::SqliteConnection db_;
  outside::SqliteDatabase engine_;
};

TEST_F(RememberedBalance, AnswersEachKeyWithItsOwnBalance) {
  // SQLite's plain BEGIN is deferred, so the SELECT behind it is what really starts the read.
  begin_reading();
  struct Ask {
    const char* concept_code;
    const char* loan;
    std::optional<double> balance;
  };
  // Neighbours differ in loan only, then in both codes, then in concept only; "k01 " must still
  // find K01's 100, and P3's absence must not stick to P1.
  const Ask asks[] = {
      {"K01", "P1", 100},          {"K01", "P1", 100},          {"K01", "P2", 200},
      {"K02", "P1", 300},          {"K01", "P1", 100},          {"k01 ", "P1", 100},
      {"K01", "P3", std::nullopt}, {"K01", "P3", std::nullopt}, {"K01", "P1", 100},
  };
  for (const Ask& a : asks) EXPECT_EQ(balance(a.concept_code, a.loan), a.balance) << a.concept_code << "/" << a.loan;
}

TEST_F(RememberedBalance, RefusesAnUnreadableBalanceEveryTimeItIsAsked) {
  begin_reading();
  EXPECT_EQ(balance("K01", "P1"), 100);
  // The second ask directly follows a refusal, so an answer remembered from either ask before it
  // would show as a missing throw.
  for (int i = 0; i < 2; ++i) EXPECT_THROW(balance("K01", "P9"), std::invalid_argument);
  EXPECT_EQ(balance("K01", "P1"), 100);
}

TEST_F(RememberedBalance, SeesAChangeOutsideAReadTransaction) {
  EXPECT_EQ(balance("K01", "P1"), 100);
  exec("UPDATE BALANCES SET BALANCE = 150 WHERE N_PRESTAMO = 'P1' AND CONCEPT = 'K01'");
  EXPECT_EQ(balance("K01", "P1"), 150);

  // Remembered inside a read transaction, then changed once it has ended.
  begin_reading();
  EXPECT_EQ(balance("K01", "P1"), 150);
  exec("COMMIT");
  exec("UPDATE BALANCES SET BALANCE = 175 WHERE N_PRESTAMO = 'P1' AND CONCEPT = 'K01'");
  EXPECT_EQ(balance("K01", "P1"), 175);
}

TEST_F(RememberedBalance, SeesWhatTheConnectionWroteInItsOwnTransaction) {
  begin_reading();
  EXPECT_EQ(balance("K01", "P1"), 100);
  // The transaction is still open here, so that alone cannot justify reusing the 100.
  exec("UPDATE BALANCES SET BALANCE = 125 WHERE N_PRESTAMO = 'P1' AND CONCEPT = 'K01'");
  EXPECT_EQ(balance("K01", "P1"), 125);
  exec("COMMIT");
}

}  // namespace
