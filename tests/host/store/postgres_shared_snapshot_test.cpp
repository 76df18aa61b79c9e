// A worker's connection reads in the liquidation's exported snapshot: what
// is committed after the liquidation's transaction took its snapshot stays
// unseen, the balance it remembers never stands for another key, and an
// identifier that is not a snapshot's is refused without running as SQL, and
// a refused ledger statement does not end the reading in the snapshot.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/store/payroll_store.h"
#include "host/store/postgres/connection.h"
#include "host/store/postgres/shared_snapshot.h"
#include "outside/engines/postgres/database.h"
#include "outside/records/records.h"
#include "postgres_world.h"

namespace {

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
    EXPECT_NE(refused.find("no_such_ledger"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("aborted"), std::string::npos) << refused;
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

}  // namespace
