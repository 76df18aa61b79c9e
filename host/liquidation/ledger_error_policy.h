// What happens when the deduction module's ledger query is rejected and its
// message box asks whether to end the program or go on.  By default the
// liquidation stops (nothing is written); with the officer at a terminal the
// officer is asked, one question at a time however many workers meet the
// error; `--on-ledger-error continue` goes on without asking.
#pragma once

#include <mutex>
#include <string_view>

#include "host/liquidation/loan_outcome.h"
#include "outside/thread_binding.h"

namespace host {

enum class LedgerErrorChoice {
  ask,    // the officer answers (only at a terminal)
  stop,   // stop the liquidation
  go_on,  // go on, every message reported
};

class LedgerErrorPolicy {
 public:
  explicit LedgerErrorPolicy(LedgerErrorChoice choice) : choice_(choice) {}

  // True to go on past the message of `loan`.
  bool goes_on(std::string_view message, const LoanInput& loan);

 private:
  bool ask_officer(std::string_view message, const LoanInput& loan);

  std::mutex lock_;
  LedgerErrorChoice choice_;
};

// The message box and clipboard of one worker thread, kept for the loan it
// is computing.
class WorkerUserInterface final : public outside::UserInterface {
 public:
  explicit WorkerUserInterface(LedgerErrorPolicy& policy) : policy_(policy) {}

  void begin_loan(LoanSlot& slot) { slot_ = &slot; }
  bool message_goes_on(std::string_view text) override;
  void put_on_clipboard(std::string_view text) override;

 private:
  LedgerErrorPolicy& policy_;
  LoanSlot* slot_ = nullptr;
};

}  // namespace host
