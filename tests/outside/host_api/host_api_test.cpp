// The C interface's answers to a host that gets something wrong: the status
// and a message naming the field or row, never an exception; and its
// per-thread rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <tarvos/tarvos.h>

#include <functional>
#include <string>
#include <thread>

#include "host_session.h"
#include "scratch_folder.h"

namespace {

using ::testing::HasSubstr;

using host_session::module_procedure;

// Checks the C interface from the host's side: calls that must fail, what each thread sees of
// errors and bindings, and one run whose queued row is read back. Wrong calls sit in a table of
// lambdas, each with the status and message fragment it must give, and a single loop runs them in
// order. The fixture gives every test a new world bound to the test's own thread and cleared
// records; one test binds a world of its own in its place and puts the fixture's back before it
// ends.
struct BadCall {
  const char* what;
  std::function<tarvos_status()> call;
  tarvos_status status;
  std::string message;
};

class HostApi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tarvos_world_new(1, &world_), TARVOS_OK);
    ASSERT_EQ(tarvos_bind_world(world_), TARVOS_OK);
    ASSERT_EQ(tarvos_records_clear(), TARVOS_OK);
  }
  // Unbinds first, so the world is not freed while this thread still has it bound.
  void TearDown() override {
    tarvos_bind_world(nullptr);
    tarvos_world_free(world_);
  }
  tarvos_world* world_ = nullptr;
};

TEST_F(HostApi, BadCallsComeBackAsCodesNamingTheField) {
  // Four bytes cannot take "2020-06-15"; the 11 of `date` are its ten characters and the
  // terminating zero.
  char small[4];
  char date[11];
  double real = 0;
  tarvos_world* database = nullptr;  // freed after the calls: a free that succeeds empties the last error
  const BadCall calls[] = {
      {"text too long", [] { return tarvos_set_text("MSP:EMPLEADO", "E0123456789012345678X"); }, TARVOS_ERROR_TOO_LONG,
       "MSP:EMPLEADO holds at most 20 bytes"},
      {"concept too long", [] { return tarvos_set_text("cmp:cpto_i", "I0001"); }, TARVOS_ERROR_TOO_LONG,
       "CMP:Cpto_I holds at most 4 bytes"},
      {"unknown field", [] { return tarvos_set_real("MSP:Saldo", 1); }, TARVOS_ERROR_ARGUMENT,
       "there is no field MSP:Saldo"},
      {"wrong kind", [] { return tarvos_set_text("MSP:Cuota", "500"); }, TARVOS_ERROR_ARGUMENT,
       "MSP:Cuota is a real, not a text"},
      {"not a date", [] { return tarvos_set_date("CPR:F_Fin", "2021-02-30"); }, TARVOS_ERROR_ARGUMENT,
       "CPR:F_Fin: 2021-02-30 is not a date"},
      {"NULL text", [] { return tarvos_set_text("MSP:EMPLEADO", nullptr); }, TARVOS_ERROR_ARGUMENT,
       "MSP:EMPLEADO is NULL"},
      {"buffer too small",
       [&] {
         // Gives the field a valid date, so that the size of the buffer is what fails; the check
         // after the loop reads this same date back.
         tarvos_set_date("MSP:F_Inicio", "2020-06-15");
         return tarvos_get_date("MSP:F_Inicio", small, sizeof small);
       },
       TARVOS_ERROR_TOO_LONG, "the buffer for MSP:F_Inicio holds 4 bytes"},
      {"setting twice",
       [this] {
         // The same concept and name with another value: the second add is refused rather than
         // replacing "S" with "N".
         tarvos_world_add_setting(world_, "K01", "Msp:DEBUG", "S");
         return tarvos_world_add_setting(world_, "K01", "Msp:DEBUG", "N");
       },
       TARVOS_ERROR_WORLD, "the setting Msp:DEBUG of concept K01 refused"},
      {"ledger date", [this] { return tarvos_world_add_ledger_row(world_, "E1", "P1", "10.01.2021", 1, 0, "R"); },
       TARVOS_ERROR_ARGUMENT, "the ledger row of loan P1 of employee E1: FECHA 10.01.2021 is not a date"},
      {"rows into the payroll database",
       [&database] {
         const test_support::ScratchFolder scratch("tarvos-host-api");
         const std::string path = scratch.file("empty-payroll.db");
         sqlite3* file = nullptr;
         sqlite3_open(path.c_str(), &file);
         sqlite3_close(file);
         tarvos_world_open(path.c_str(), &database);
         return tarvos_world_add_switch(database, "MSPDEBUGINT", "1");
       },
       TARVOS_ERROR_ARGUMENT, "the world is the payroll database"},
      {"missing database",
       [] {
         tarvos_world* db = nullptr;
         return tarvos_world_open("/nonexistent/payroll.db", &db);
       },
       TARVOS_ERROR_WORLD, "cannot open the payroll database /nonexistent/payroll.db"},
      {"NULL procedure", [] { return tarvos_call(nullptr); }, TARVOS_ERROR_ARGUMENT, "the procedure is NULL"},
      // A value of megabytes, or one with a line feed, is shown short and on one line.
      {"text of megabytes", [] { return tarvos_set_text("MSP:EMPLEADO", std::string(1 << 20, 'E').c_str()); },
       TARVOS_ERROR_TOO_LONG, "the value '" + std::string(32, 'E') + "\xe2\x80\xa6' (1048576 bytes) has 1048576"},
      {"field name with a line feed", [] { return tarvos_set_real("MSP:\nCuota", 1); }, TARVOS_ERROR_ARGUMENT,
       "there is no field 'MSP:\\x0aCuota'"},
  };
  // The lambdas run only here, not when the table is built. EXPECT instead of ASSERT lets the
  // remaining rows run after one fails.
  for (const BadCall& c : calls) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.status);
    // Read straight after the call, since the next call that succeeds would empty the message.
    EXPECT_THAT(std::string(tarvos_last_error()), HasSubstr(c.message)) << tarvos_last_error();
  }
  tarvos_world_free(database);
  // A refused value leaves the field as it was.
  ASSERT_EQ(tarvos_get_date("MSP:F_Inicio", date, sizeof date), TARVOS_OK);
  EXPECT_STREQ(date, "2020-06-15");
  ASSERT_EQ(tarvos_get_real("MSP:Cuota", &real), TARVOS_OK);
  // Still the 0 of the cleared records: neither the text "500" nor the 1 meant for the misspelt
  // name got in.
  EXPECT_EQ(real, 0);
}

TEST_F(HostApi, LastErrorAndBindingBelongToTheCallingThread) {
  // Fails on purpose: its message must be invisible to the second thread and still be here after
  // the join.
  tarvos_set_real("MSP:Nothing", 1);
  // Starting values the checks would reject, so a thread that did nothing cannot pass.
  std::string other_error = "unset";
  tarvos_status other_bind = TARVOS_OK, other_call = TARVOS_OK;
  std::thread other([&] {
    other_error = tarvos_last_error();
    // This world is still bound to the main thread, so the bind is refused and the call below
    // finds no world bound.
    other_bind = tarvos_bind_world(world_);
    other_call = tarvos_call(module_procedure());
  });
  other.join();
  EXPECT_EQ(other_error, "");
  EXPECT_EQ(other_bind, TARVOS_ERROR_ARGUMENT);
  EXPECT_EQ(other_call, TARVOS_ERROR_NOT_BOUND);
  EXPECT_THAT(std::string(tarvos_last_error()), HasSubstr("MSP:Nothing"));
}

TEST_F(HostApi, LookUpTheDatabaseCannotAnswerIsAFault) {
  const test_support::ScratchFolder scratch("tarvos-host-api");
  const std::string path = scratch.file("payroll-without-balances.db");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // There is no BALANCES table, so the world opens but the balance look-up fails during the call,
  // and the message must name that table.
  sqlite3_exec(db, "CREATE TABLE SETTINGS (CONCEPT, NAME, VALUE); CREATE TABLE SWITCHES (NAME, VALUE);", nullptr,
               nullptr, nullptr);
  sqlite3_close(db);

  tarvos_world* payroll = nullptr;
  ASSERT_EQ(tarvos_world_open(path.c_str(), &payroll), TARVOS_OK) << tarvos_last_error();
  ASSERT_EQ(tarvos_bind_world(payroll), TARVOS_OK);
  tarvos_set_text("MSP:EMPLEADO", "E1");
  tarvos_set_text("MSP:N_Prestamo", "P1");
  tarvos_set_real("MSP:Cuota", 100);
  tarvos_set_text("CMP:Cpto_K", "K01");
  tarvos_set_date("CPR:F_Ini", "2021-01-01");
  tarvos_set_date("CPR:F_Fin", "2021-01-31");
  EXPECT_EQ(tarvos_call(module_procedure()), TARVOS_ERROR_FAULT);
  EXPECT_THAT(std::string(tarvos_last_error()), HasSubstr("BALANCES")) << tarvos_last_error();
  // Throws away whatever the failed call left queued.
  tarvos_queue_drain([](void*, const char*, double, int64_t) {}, nullptr);
  // Moves the binding back to the fixture's world before `payroll` is freed; TearDown then unbinds
  // as usual.
  tarvos_bind_world(world_);
  tarvos_world_free(payroll);
}

TEST_F(HostApi, RowsCarryTheLoanTagOfTheirThread) {
  // The balance of 1000 covers the installment of 100, so the row expected below carries the full
  // 100.
  tarvos_world_add_balance(world_, "K01", "P1", 1000);
  tarvos_set_text("MSP:N_Prestamo", "P1");
  tarvos_set_real("MSP:Cuota", 100);
  tarvos_set_text("CMP:Cpto_K", "K01");
  tarvos_set_date("CPR:F_Ini", "2021-01-01");
  tarvos_set_date("CPR:F_Fin", "2021-01-31");
  tarvos_set_loan_tag(42);
  ASSERT_EQ(tarvos_call(module_procedure()), TARVOS_OK) << tarvos_last_error();
  std::vector<std::pair<std::string, std::int64_t>> rows;
  // The lambda captures nothing, as a C function pointer requires, and reaches `rows` through the
  // context pointer.
  tarvos_queue_drain(
      [](void* c, const char* concept_code, double amount, int64_t tag) {
        static_cast<decltype(rows)*>(c)->emplace_back(std::string(concept_code) + "=" + std::to_string(amount), tag);
      },
      &rows);
  // std::to_string writes six decimals, hence "100.000000". No rate or interest concept was set,
  // so the capital row stands alone.
  EXPECT_EQ(rows, (decltype(rows){{"K01=100.000000", 42}}));
}

}  // namespace
