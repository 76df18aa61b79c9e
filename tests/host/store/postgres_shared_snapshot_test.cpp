// A worker's connection reads in the liquidation's exported snapshot: what
// is committed after the liquidation's transaction took its snapshot stays
// unseen, the balance it remembers never stands for another key, and an
// identifier that is not a snapshot's is refused without running as SQL, and
// a refused ledger statement does not end the reading in the snapshot.
// A liquidation's checks and its pass over the loans read on connections of
// their own in the same snapshot, whatever is committed meanwhile.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "host/store/payroll_store.h"
#include "host/store/postgres/connection.h"
#include "host/store/postgres/payroll_store.h"
#include "host/store/postgres/shared_snapshot.h"
#include "outside/engines/lock_wait.h"
#include "outside/engines/postgres/database.h"
#include "outside/records/records.h"
#include "payroll_fixture.h"
#include "postgres_world.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using test_support::PostgresTestSchema;

class SharedSnapshot : public ::testing::Test {
 protected:
  SharedSnapshot() : engine_(pg_.engine_connection()) {
    pg_.load({.switches = {{"MSPDEBUGINT", "0"}},
              .balances = {{"K01", "P1", 100}, {"K01", "P2", 200}, {"K02", "P1", 300}},
              .ledger = {{"E1", "P1", "2021-01-01", 5, 0, "R1"}}});
    engine_.remember_last_balance();
  }
  // The schema is dropped at the end, which waits for every transaction
  // that read its tables.
  ~SharedSnapshot() override {
    for (PGconn* connection : {pg_.engine_connection(), pg_.admin_connection()})
      outside::PostgresResult(PQexec(connection, "ROLLBACK"));
  }

  // The liquidation's side: its transaction, begun and exported.
  std::string export_from_admin() {
    host::exec_postgres(pg_.admin_connection(), "BEGIN ISOLATION LEVEL REPEATABLE READ");
    return host::export_snapshot(pg_.admin_connection());
  }
  // Committed by the engine's own connection before it reads in the
  // snapshot, which must not show it.
  void commit_later_changes() {
    host::exec_postgres(pg_.engine_connection(),
                        "UPDATE BALANCES SET BALANCE = BALANCE + 1; INSERT INTO BALANCES VALUES ('K01', 'P3', 400);"
                        "INSERT INTO LIB VALUES ('E1', 'P1', DATE '2021-02-01', 7, 0, 'R2');"
                        "UPDATE SWITCHES SET VALUE = '1'");
  }
  int ledger_rows() {
    EXPECT_EQ(engine_.ledger_statement("Select * from LIB WHERE LIB.EMPLEADO = 'E1'"), "");
    int rows = 0;
    for (LIBRecord row; engine_.ledger_next(row);) ++rows;
    return rows;
  }

  PostgresTestSchema pg_;
  outside::PostgresDatabase engine_;
};

TEST_F(SharedSnapshot, WorkersSeeThePayrollOfTheLiquidationsSnapshot) {
  const std::string id = export_from_admin();
  commit_later_changes();
  host::begin_reading_in_snapshot(pg_.engine_connection(), id);
  struct Ask {
    const char* concept_code;
    const char* loan;
    std::optional<double> balance;
  };
  // Each key its own balance, however often and in whatever order it is asked.
  const Ask asks[] = {{"K01", "P1", 100},          {"K01", "P1", 100},  {"K01", "P2", 200},
                      {"K02", "P1", 300},          {"k01 ", "P1", 100}, {"K01", "P3", std::nullopt},
                      {"K01", "P3", std::nullopt}, {"K01", "P1", 100}};
  for (const Ask& a : asks)
    EXPECT_EQ(engine_.balance(a.concept_code, a.loan), a.balance) << a.concept_code << "/" << a.loan;
  EXPECT_EQ(engine_.switch_value("MSPDEBUGINT"), "0");
  EXPECT_EQ(ledger_rows(), 1);
}

// A refused ledger statement aborts the worker's transaction; the next
// statement still runs, in the same snapshot, and gets its own answer.
TEST_F(SharedSnapshot, ARefusedLedgerStatementLeavesTheSnapshotReadable) {
  const std::string id = export_from_admin();
  commit_later_changes();
  engine_.read_in_transaction(host::begin_reading_in_snapshot(pg_.engine_connection(), id));
  EXPECT_EQ(engine_.balance("K01", "P1"), 100);
  for (int i = 0; i < 2; ++i) {
    const std::string refused = engine_.ledger_statement("Select * from NO_SUCH_LEDGER WHERE EMPLEADO = 'E1'");
    EXPECT_THAT(refused, HasSubstr("no_such_ledger"));
    EXPECT_THAT(refused, Not(HasSubstr("aborted")));
  }
  EXPECT_EQ(engine_.balance("K01", "P2"), 200);
  EXPECT_EQ(engine_.switch_value("MSPDEBUGINT"), "0");
  EXPECT_EQ(ledger_rows(), 1);
}

TEST_F(SharedSnapshot, ABalanceRememberedInTheSnapshotIsNotKeptAfterIt) {
  host::begin_reading_in_snapshot(pg_.engine_connection(), export_from_admin());
  EXPECT_EQ(engine_.balance("K01", "P1"), 100);
  host::exec_postgres(pg_.engine_connection(), "COMMIT");
  host::exec_postgres(pg_.admin_connection(), "COMMIT");
  commit_later_changes();
  EXPECT_EQ(engine_.balance("K01", "P1"), 101);
}

TEST_F(SharedSnapshot, AnIdentifierThatIsNoSnapshotsIsRefusedNotRun) {
  for (const char* id : {"00000003-0000001B-1", "x'; DROP TABLE LIB; --", "x\\'; DROP TABLE LIB; --"}) {
    EXPECT_THROW(host::begin_reading_in_snapshot(pg_.engine_connection(), id), host::StoreError) << id;
    host::exec_postgres(pg_.engine_connection(), "ROLLBACK");
  }
  EXPECT_EQ(pg_.scalar("SELECT count(*) FROM LIB"), "1");
}

// Committed after the liquidation began: a loan, a balance its key folds to
// twice, a ledger amount that cannot be read.  The checks and the passes
// over the loans, on the liquidation's connection or apart from it, find
// none of them, and find what was there before.
TEST(LiquidationReadsApart, ChecksAndPassesReadTheRunsSnapshot) {
  payroll_test::PayrollFolder folder;
  payroll_test::PostgresPayroll pg;
  ASSERT_EQ(folder.tarvos({"init", "--synthetic", "40", "--seed", "3", pg.uri()}).status, 0);
  pg.exec("INSERT INTO BALANCES SELECT lower(CONCEPT), N_PRESTAMO, 1 FROM BALANCES LIMIT 1");
  const std::unique_ptr<host::PayrollStore> store =
      host::open_postgres_payroll_store(pg.uri(), host::StoreAccess::existing);
  const std::unique_ptr<host::Liquidation> run =
      store->begin_liquidation({"2023-03", "M", {}}, std::chrono::milliseconds(outside::database_lock_wait_ms), {});
  ASSERT_TRUE(run->reads_apart());
  pg.exec(
      "CREATE TEMP TABLE another AS SELECT * FROM MSP LIMIT 1; UPDATE another SET N_PRESTAMO = N_PRESTAMO || 'X';"
      "INSERT INTO MSP SELECT * FROM another;"
      "INSERT INTO BALANCES SELECT CONCEPT || ' ', N_PRESTAMO, 2 FROM BALANCES WHERE CONCEPT = upper(CONCEPT) "
      "OFFSET 5 LIMIT 1;"
      "INSERT INTO LIB SELECT EMPLEADO, N_PRESTAMO, FECHA, 'NaN', VLR_DESC, REF FROM LIB LIMIT 1");

  int unreadable = 0, duplicate_loans = 0, duplicate_balances = 0;
  run->for_each_unreadable_row([&](const host::UnreadableRow&) { ++unreadable; });
  run->for_each_duplicate_loan([&](const host::DuplicateLoan&) { ++duplicate_loans; });
  run->for_each_duplicate_balance([&](const host::DuplicateBalance&) { ++duplicate_balances; });
  EXPECT_EQ(unreadable, 0);
  EXPECT_EQ(duplicate_loans, 0);
  EXPECT_EQ(duplicate_balances, 1);  // the twin made before the run
  for (const bool apart : {false, true}) {
    int loans = 0;
    const std::unique_ptr<host::LoanCursor> cursor = apart ? run->loans_apart() : run->loans();
    for (host::LoanInput loan; cursor->next(loan);) ++loans;
    EXPECT_EQ(loans, 40) << (apart ? "apart" : "on the run's connection");
  }
}

}  // namespace
