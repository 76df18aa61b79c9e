// What the C interface does with a host that breaks its rules: a value the
// payroll database could not hold either, a world freed or bound where it is
// in use, a call from inside the run's own message box, a thread that ends
// with its world bound, a run that comes to no finite amount.  Each is
// refused with a status and a message that names what is wrong, and leaves
// what it would have broken as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tarvos/tarvos.h>

#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host_session.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using host_session::drained_rows;
using host_session::fill_loan;
using host_session::module_procedure;
using ::testing::HasSubstr;

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// A thread of the host that binds a world and keeps it bound until told to
// end; meanwhile it runs loans on it when asked.
class OtherThread {
 public:
  explicit OtherThread(tarvos_world* world) {
    thread_ = std::thread([this, world] {
      bind_status_ = tarvos_bind_world(world);
      std::unique_lock<std::mutex> hold(lock_);
      bound_ = true;
      changed_.notify_all();
      changed_.wait(hold, [this] { return end_ || run_; });
      if (run_) {
        fill_loan(24);
        call_status_ = tarvos_call(module_procedure());
        run_ = false;
        changed_.notify_all();
        changed_.wait(hold, [this] { return end_; });
      }
      if (unbind_at_end_) tarvos_bind_world(nullptr);
    });
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return bound_; });
  }
  ~OtherThread() { end(); }
  tarvos_status bind_status() const { return bind_status_; }
  // Runs loan P1 on the thread's world; the status of its tarvos_call.
  tarvos_status run_loan() {
    std::unique_lock<std::mutex> hold(lock_);
    run_ = true;
    changed_.notify_all();
    changed_.wait(hold, [this] { return !run_; });
    return call_status_;
  }
  // Ends the thread, its world still bound unless `unbind` is set.
  void end(bool unbind = false) {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> hold(lock_);
      unbind_at_end_ = unbind;
      end_ = true;
      changed_.notify_all();
    }
    thread_.join();
  }

 private:
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool bound_ = false, run_ = false, end_ = false, unbind_at_end_ = false;
  tarvos_status bind_status_ = TARVOS_ERROR_INTERNAL, call_status_ = TARVOS_ERROR_INTERNAL;
};

// What a message box does from inside the run, and what it was answered.
struct Reentry {
  std::function<tarvos_status()> call;
  tarvos_status status = TARVOS_ERROR_INTERNAL;
  std::string error;
};

int reentering_box(void* context, const char*) {
  auto* reentry = static_cast<Reentry*>(context);
  reentry->status = reentry->call();
  reentry->error = tarvos_last_error();
  return 1;
}

struct Misuse {
  const char* what;
  // The misuse; tarvos_world_free returns nothing, and its rows return the
  // status of the call that shows what became of the world.
  std::function<tarvos_status()> call;
  tarvos_status status;
  std::string message;
  // What must hold afterwards: the state the misuse would have broken.
  std::function<void()> unchanged;
};

class Misuses : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(module_procedure(), nullptr);
    ASSERT_EQ(tarvos_world_new(0, &world_), TARVOS_OK);  // no ledger table: the run shows its message box
    host_session::world_rows(world_);
    ASSERT_EQ(tarvos_bind_world(world_), TARVOS_OK);
    fill_loan(24);
    drained_rows();
  }
  void TearDown() override {
    tarvos_set_user_interface(nullptr, nullptr, nullptr);
    tarvos_bind_world(nullptr);
    tarvos_world_free(world_);
    drained_rows();
  }

  // The loan runs as before on the calling thread, and queues its two rows.
  void loan_still_runs() {
    drained_rows();
    fill_loan(24);
    EXPECT_EQ(tarvos_call(module_procedure()), TARVOS_OK) << tarvos_last_error();
    EXPECT_EQ(drained_rows(), expected_rows);
  }

  // Runs the loan with a message box that makes `call`; the outer run's status.
  tarvos_status call_from_message_box(std::function<tarvos_status()> call) {
    reentry_.call = std::move(call);
    tarvos_set_user_interface(reentering_box, nullptr, &reentry_);
    const tarvos_status outer = tarvos_call(module_procedure());
    tarvos_set_user_interface(nullptr, nullptr, nullptr);
    return outer;
  }

  void run_misuses(const std::vector<Misuse>& misuses) {
    for (const Misuse& m : misuses) {
      SCOPED_TRACE(m.what);
      EXPECT_EQ(m.call(), m.status);
      EXPECT_THAT(std::string(tarvos_last_error()), HasSubstr(m.message)) << tarvos_last_error();
      EXPECT_THAT(std::string(tarvos_last_error()), Not(HasSubstr("\n"))) << tarvos_last_error();
      m.unchanged();
    }
  }

  const std::vector<std::string> expected_rows{"K01=500.000000", "I01=99.000000"};
  tarvos_world* world_ = nullptr;
  Reentry reentry_;
};

void expect_real(const char* field, double value) {
  double got = 0;
  ASSERT_EQ(tarvos_get_real(field, &got), TARVOS_OK);
  EXPECT_EQ(got, value) << field;
}

void expect_text(const char* field, const std::string& value) {
  char got[32];
  ASSERT_EQ(tarvos_get_text(field, got, sizeof got), TARVOS_OK);
  EXPECT_EQ(got, value) << field;
}

// The values the command refuses in the payroll database, refused by the
// same rules: the same control bytes in codes, the same non-finite reals.
TEST_F(Misuses, ValuesThePayrollCouldNotHoldAreRefusedNamingTheField) {
  run_misuses({
      {"NaN rate", [] { return tarvos_set_real("MSP:I", nan); }, TARVOS_ERROR_ARGUMENT, "MSP:I is not a finite number",
       [] { expect_real("MSP:I", 24); }},
      {"infinite installment", [] { return tarvos_set_real("msp:cuota", inf); }, TARVOS_ERROR_ARGUMENT,
       "MSP:Cuota is not a finite number", [] { expect_real("MSP:Cuota", 500); }},
      {"minus infinite day count", [] { return tarvos_set_real("TNM:Dias_Max", -inf); }, TARVOS_ERROR_ARGUMENT,
       "TNM:Dias_Max is not a finite number", [] { expect_real("TNM:Dias_Max", 30); }},
      {"employee code with a line feed", [] { return tarvos_set_text("MSP:EMPLEADO", "E1\nK01;forged"); },
       TARVOS_ERROR_ARGUMENT, "MSP:EMPLEADO 'E1\\x0aK01;forged' holds the control character \\x0a",
       [] { expect_text("MSP:EMPLEADO", "E1"); }},
      {"loan number with a TAB", [] { return tarvos_set_text("MSP:N_Prestamo", "P\t1"); }, TARVOS_ERROR_ARGUMENT,
       "MSP:N_Prestamo 'P\\x091' holds the control character \\x09", [] { expect_text("MSP:N_Prestamo", "P1"); }},
      {"concept with a DEL", [] { return tarvos_set_text("CMP:Cpto_I", "I\x7f"); }, TARVOS_ERROR_ARGUMENT,
       "CMP:Cpto_I 'I\\x7f' holds the control character \\x7f", [] { expect_text("CMP:Cpto_I", "I01"); }},
      {"interest mode with a carriage return", [] { return tarvos_set_text("MSP:Pag_Interes", "\r"); },
       TARVOS_ERROR_ARGUMENT, "MSP:Pag_Interes '\\x0d' holds the control character \\x0d",
       [] { expect_text("MSP:Pag_Interes", "A"); }},
      {"infinite balance", [this] { return tarvos_world_add_balance(world_, "K02", "P1", inf); }, TARVOS_ERROR_ARGUMENT,
       "the balance of loan P1 under concept K02: BALANCE is not a finite number",
       [this] { EXPECT_EQ(tarvos_world_add_balance(world_, "K02", "P1", 1), TARVOS_OK) << "the row was added"; }},
      {"setting value with a line feed", [this] { return tarvos_world_add_setting(world_, "K01", "Msp:DEBUG", "S\n"); },
       TARVOS_ERROR_ARGUMENT, "the setting Msp:DEBUG of concept K01: VALUE 'S\\x0a' holds the control character",
       [this] { EXPECT_EQ(tarvos_world_add_setting(world_, "K01", "Msp:DEBUG", "S"), TARVOS_OK); }},
      // Only now, after every refusal, does the loan still run as it did.
      {"a deduction that comes to infinity",
       [] {
         fill_loan(1e308);
         return tarvos_call(module_procedure());
       },
       TARVOS_ERROR_BAD_LOAN,
       "the deduction of the concept 'I01' is infinite, not a finite amount; none of the run's rows was queued",
       [] { EXPECT_EQ(drained_rows(), std::vector<std::string>{}); }},
  });
  tarvos_world_clear(world_);
  host_session::world_rows(world_);
  loan_still_runs();
}

TEST_F(Misuses, LedgerAmountsOfTheHostsOwnAreFinite) {
  tarvos_world* ledger = nullptr;
  ASSERT_EQ(tarvos_world_new(1, &ledger), TARVOS_OK);
  run_misuses({
      {"NaN amount", [&] { return tarvos_world_add_ledger_row(ledger, "E1", "P1", "2021-01-10", nan, 0, "R1"); },
       TARVOS_ERROR_ARGUMENT, "the ledger row of loan P1 of employee E1: VALOR is not a finite number", [] {}},
      {"infinite discount", [&] { return tarvos_world_add_ledger_row(ledger, "E1", "P1", "2021-01-10", 1, inf, "R1"); },
       TARVOS_ERROR_ARGUMENT, "the ledger row of loan P1 of employee E1: VLR_DESC is not a finite number",
       [&] { EXPECT_EQ(tarvos_world_add_ledger_row(ledger, "E1", "P1", "2021-01-10", 1, 0, "R1"), TARVOS_OK); }},
  });
  tarvos_world_free(ledger);
}

// From inside the run (its message box), what would change the run under
// way is refused, and the run ends with the rows it would have had.
TEST_F(Misuses, TheRunsOwnMessageBoxCannotChangeTheRun) {
  tarvos_world* spare = nullptr;
  ASSERT_EQ(tarvos_world_new(1, &spare), TARVOS_OK);
  const auto misuse_from_box = [&](const char* what, std::function<tarvos_status()> call, const std::string& message) {
    return Misuse{what,
                  [this, call] {
                    const tarvos_status outer = call_from_message_box(call);
                    EXPECT_EQ(outer, TARVOS_OK) << reentry_.error;
                    return reentry_.status;
                  },
                  TARVOS_ERROR_NESTED, "",  // the outer call succeeded: it leaves no error
                  [&, this] {
                    EXPECT_STREQ(tarvos_last_error(), "");
                    EXPECT_EQ(drained_rows(), expected_rows);
                    EXPECT_THAT(reentry_.error, HasSubstr(message));
                    loan_still_runs();
                  }};
  };
  run_misuses({
      misuse_from_box(
          "a nested call", [] { return tarvos_call(module_procedure()); },
          "tarvos_call is refused inside this thread's tarvos_call (from its message box or clipboard)"),
      misuse_from_box(
          "binding another world", [&] { return tarvos_bind_world(spare); },
          "binding a world is refused inside this thread's tarvos_call"),
      misuse_from_box(
          "unbinding the world", [] { return tarvos_bind_world(nullptr); },
          "binding a world is refused inside this thread's tarvos_call"),
      misuse_from_box(
          "clearing the world the run reads", [this] { return tarvos_world_clear(world_); },
          "the rows of the world cannot change while this thread's tarvos_call reads it"),
      misuse_from_box(
          "adding a balance to the world the run reads",
          [this] { return tarvos_world_add_balance(world_, "K09", "P9", 1); },
          "the rows of the world cannot change while this thread's tarvos_call reads it"),
      misuse_from_box(
          "clearing the records", [] { return tarvos_records_clear(); },
          "clearing the records is refused inside this thread's tarvos_call"),
      misuse_from_box(
          "closing the world the run reads", [this] { return tarvos_world_close(world_); },
          "freeing the world the run reads is refused inside this thread's tarvos_call"),
      // tarvos_world_free returns nothing: the box answers with what its last
      // error says.
      misuse_from_box(
          "freeing the world the run reads",
          [this] {
            tarvos_world_free(world_);
            return std::string(tarvos_last_error()).find("freeing") != std::string::npos ? TARVOS_ERROR_NESTED
                                                                                         : TARVOS_OK;
          },
          "freeing the world the run reads is refused inside this thread's tarvos_call"),
  });
  // The box may still read and drain, and change a world it does not run on.
  EXPECT_EQ(call_from_message_box([&] { return tarvos_world_add_balance(spare, "K01", "P1", 1); }), TARVOS_OK);
  EXPECT_EQ(reentry_.status, TARVOS_OK) << reentry_.error;
  EXPECT_EQ(drained_rows(), expected_rows);
  tarvos_world_free(spare);
}

// A world is one thread's at a time: freeing or binding it elsewhere is
// refused while it is bound, and a thread that ends gives it back.
TEST_F(Misuses, AWorldInUseByAThreadIsNeitherFreedNorSharedAndAnEndingThreadGivesItBack) {
  tarvos_world* shared = nullptr;
  ASSERT_EQ(tarvos_world_new(0, &shared), TARVOS_OK);
  host_session::world_rows(shared);
  OtherThread other(shared);
  ASSERT_EQ(other.bind_status(), TARVOS_OK);
  run_misuses({
      {"freeing a world another thread has bound",
       [&] {
         tarvos_world_free(shared);
         return other.run_loan();  // a freed world would be read after its free here
       },
       TARVOS_OK, "the world is bound to another thread: it was not freed",
       [&] { EXPECT_EQ(drained_rows(), expected_rows) << "the other thread's run read its world"; }},
      {"binding a world another thread has bound", [&] { return tarvos_bind_world(shared); }, TARVOS_ERROR_ARGUMENT,
       "the world is bound to another thread", [this] { loan_still_runs(); }},
      {"binding it once that thread ended with it bound",
       [&] {
         other.end();
         return tarvos_bind_world(shared);
       },
       TARVOS_OK, "",  // nothing failed
       [this] { loan_still_runs(); }},
      {"freeing the world the calling thread has bound",
       [&] {
         tarvos_world_free(shared);
         return tarvos_call(module_procedure());  // no world is bound any more: none is read after its free
       },
       TARVOS_ERROR_NOT_BOUND, "no world is bound to this thread",
       [this] { EXPECT_EQ(tarvos_bind_world(world_), TARVOS_OK) << tarvos_last_error(); }},
  });
}

// A free refused while another thread has the world bound, then made once
// that thread let it go: the second free leaves no error behind, so that a
// host that reads the last error to know whether the world is gone does not
// free it again.
TEST_F(Misuses, AFreeRefusedAndThenMadeLeavesNoErrorBehind) {
  struct Free {
    const char* what;
    std::function<tarvos_status(tarvos_world*)> free;  // its status, or what its last error shows
  };
  const Free frees[] = {
      {"tarvos_world_close", [](tarvos_world* w) { return tarvos_world_close(w); }},
      {"tarvos_world_free",
       [](tarvos_world* w) {
         tarvos_world_free(w);
         return *tarvos_last_error() == '\0' ? TARVOS_OK : TARVOS_ERROR_ARGUMENT;
       }},
  };
  for (const Free& f : frees) {
    SCOPED_TRACE(f.what);
    tarvos_world* shared = nullptr;
    ASSERT_EQ(tarvos_world_new(0, &shared), TARVOS_OK);
    host_session::world_rows(shared);
    OtherThread other(shared);
    ASSERT_EQ(other.bind_status(), TARVOS_OK);
    EXPECT_EQ(f.free(shared), TARVOS_ERROR_ARGUMENT);
    EXPECT_THAT(tarvos_last_error(), HasSubstr("the world is bound to another thread: it was not freed"));
    EXPECT_EQ(other.run_loan(), TARVOS_OK) << "the world was freed under the thread that has it bound";
    EXPECT_EQ(drained_rows(), expected_rows);
    other.end(true);
    EXPECT_EQ(f.free(shared), TARVOS_OK);
    EXPECT_STREQ(tarvos_last_error(), "");
  }
  EXPECT_EQ(tarvos_world_close(nullptr), TARVOS_OK);
  EXPECT_STREQ(tarvos_last_error(), "");
}

}  // namespace
