// The one call of the module for a loan: the loan's records and the thread's
// binding seen by the module while it runs, its fault or exception given back
// as asked, and the thread left unbound whatever the module did.
#include "outside/loan_call.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// A user who ends the program at every message: a thread with no user
// interface goes on instead.
class EndingUserInterface final : public outside::UserInterface {
 public:
  bool message_goes_on(std::string_view) override { return false; }
  void put_on_clipboard(std::string_view) override {}
};

// What a procedure saw of its thread while the module call ran it.
struct Seen {
  bool went_on = true;  // what the thread's user interface answered a message
  std::string employee;
  std::int64_t tag = -1;
};
Seen seen;

void look() {
  seen.went_on = runtime::message_goes_on("the module asks");
  seen.employee = dictionary::MSP().EMPLEADO.view();
  seen.tag = dictionary::TAB_N().Loan;
}
void look_and_fault() {
  look();
  outside::report_fault("the ledger could not be read");
  outside::report_fault("a later fault");
}
void look_and_throw() {
  look();
  throw std::runtime_error("out of memory");
}

TEST(LoanCall, RunsTheLoanOnItsBoundThreadAndLeavesTheThreadUnboundWhateverTheModuleDid) {
  MSPRecord msp;
  msp.EMPLEADO = "E-17";
  const CMPRecord cmp;
  const CPRRecord cpr;
  const TNMRecord tnm;
  EndingUserInterface ui;
  outside::TraceFile trace;
  const outside::ThreadBinding binding{nullptr, &trace, &ui};
  const outside::LoanRecords records{msp, cmp, cpr, tnm, 41};

  struct Case {
    const char* what;
    void (*procedure)();
    outside::ModuleThrows throws;
    std::string fault;  // what the call gives back
    bool thrown;        // whether the exception reaches the caller
  };
  const Case cases[] = {
      {"a clean call", look, outside::ModuleThrows::fault, "", false},
      {"a fault reported", look_and_fault, outside::ModuleThrows::rethrown, "the ledger could not be read", false},
      {"an exception taken as the fault", look_and_throw, outside::ModuleThrows::fault,
       "the deduction module failed: out of memory", false},
      {"an exception given to the caller", look_and_throw, outside::ModuleThrows::rethrown, "", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    seen = Seen{};
    std::string fault;
    bool thrown = false;
    try {
      fault = outside::run_loan(k.procedure, records, binding, k.throws);
    } catch (const std::runtime_error& e) {
      thrown = true;
      EXPECT_STREQ(e.what(), "out of memory");
    }
    EXPECT_EQ(thrown, k.thrown);
    EXPECT_EQ(fault, k.fault);
    EXPECT_FALSE(seen.went_on) << "the module did not reach the bound user interface";
    EXPECT_EQ(seen.employee, "E-17");
    EXPECT_EQ(seen.tag, 41);
    EXPECT_TRUE(runtime::message_goes_on("after the call")) << "the thread is still bound after the call";
    EXPECT_EQ(outside::take_fault(), "") << "the call left its fault on the thread";
  }
}

}  // namespace
