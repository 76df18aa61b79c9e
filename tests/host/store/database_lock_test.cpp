// The payroll database locked by another writer: the liquidation waits a
// bounded time (10 s) for the lock, then fails naming it and writes nothing;
// a lock let go within the wait costs nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "fault_fixture.h"

namespace payroll_test {
namespace {

struct LiquidatedDemo : PayrollFolder {
  LiquidatedDemo() {
    fill_demo_payroll_copies(*this, 1);
    const Outcome first = tarvos(liquidate_march({"--trace", "trace.txt"}));
    EXPECT_EQ(first.status, 0) << first.err;
    Payroll p(file("payroll.db"));
    p.exec("UPDATE MSP SET CUOTA = CUOTA + 1");
    rows_before = p.tab_n();
  }
  std::vector<std::string> rows_before;
};

const std::string lock_reason =
    "database is locked: another connection holds the database's write lock (waited 10 s for it)";

TEST(DatabaseLock, AnotherWritersLockEndsTheRunAfterTheWait) {
  struct Case {
    const char* what;
    const char* hold;  // the other writer's statements
    std::string message;
  };
  const Case cases[] = {
      // The liquidation reads past a writer of the write-ahead log, and waits
      // for the write lock when its own transaction begins.
      {"a write transaction on the write-ahead log", "BEGIN IMMEDIATE; DELETE FROM TAB_N",
       "tarvos: cannot begin the liquidation: " + lock_reason + "\n"},
      // In the rollback journal mode an exclusive writer keeps readers out too.
      {"an exclusive transaction in the rollback journal mode",
       "PRAGMA journal_mode = DELETE; BEGIN EXCLUSIVE; DELETE FROM TAB_N",
       "tarvos: cannot read the database payroll.db: " + lock_reason + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LiquidatedDemo f;
    Payroll writer(f.file("payroll.db"));
    writer.exec(c.hold);
    const Outcome run = f.tarvos(liquidate_march({"--trace", "trace.txt", "--csv", "rows.csv"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.message);
    EXPECT_FALSE(file_exists(f.file("rows.csv")));
    writer.exec("ROLLBACK");
    EXPECT_EQ(writer.tab_n(), f.rows_before);
  }
}

TEST(DatabaseLock, LockLetGoWithinTheWaitCostsNothing) {
  LiquidatedDemo f;
  Payroll writer(f.file("payroll.db"));
  // The other writer adds a copy of a loan that has rows.
  writer.exec(R"sql(
    BEGIN IMMEDIATE;
    CREATE TEMP TABLE copied AS SELECT N_PRESTAMO FROM TAB_N ORDER BY EMPLEADO, N_PRESTAMO LIMIT 1;
    INSERT INTO MSP SELECT EMPLEADO, N_PRESTAMO || '-late', CMP_ID, F_INICIO, VLR_BASE, AMORTIZACION, PAG_INTERES,
      I, PER_I, F_ULT_DSCTO, F_ULT_INT, CUOTA, PRC_ADIC, TP_DIAS FROM MSP WHERE N_PRESTAMO IN copied;
    INSERT INTO BALANCES SELECT CONCEPT, N_PRESTAMO || '-late', BALANCE FROM BALANCES WHERE N_PRESTAMO IN copied;
  )sql");
  const int pid = start_tarvos_raw(f, liquidate_march({"--trace", "trace.txt"}), nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  writer.exec("COMMIT");
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(f.file(".err"));
  EXPECT_FALSE(writer.rows("SELECT * FROM TAB_N WHERE N_PRESTAMO LIKE '%-late'").empty());
}

}  // namespace
}  // namespace payroll_test
