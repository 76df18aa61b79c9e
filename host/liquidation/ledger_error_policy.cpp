#include "host/liquidation/ledger_error_policy.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "host/liquidation/loan_validation.h"
#include "host/process/terminal.h"
#include "outside/dictionary.h"
#include "outside/runtime/quoted_text.h"

namespace host {

bool LedgerErrorPolicy::goes_on(std::string_view message, const LoanInput& loan) {
  std::lock_guard<std::mutex> hold(lock_);
  if (choice_ == LedgerErrorChoice::ask) return ask_officer(message, loan);
  return choice_ == LedgerErrorChoice::go_on;
}

// The answer "all" goes on past every later message without asking; "stop"
// answers every later question too, since the liquidation ends.
bool LedgerErrorPolicy::ask_officer(std::string_view message, const LoanInput& loan) {
  std::lock_guard<std::mutex> terminal(terminal_lock());
  clear_progress_line();
  std::fprintf(stderr, "tarvos: %s: the ledger query was rejected:\n  %s\n", loan_name(loan).c_str(),
               outside::readable_text(message).c_str());
  for (;;) {
    std::fputs("Stop the liquidation (nothing is written), or go on? [s]top / [g]o on / go on for [a]ll: ", stderr);
    std::fflush(stderr);
    std::string answer;
    const bool answered = static_cast<bool>(std::getline(std::cin, answer));
    const char first = answer.empty() ? '\0' : answer.front();
    // The end of the input leaves no one to answer: the liquidation stops.
    if (!answered || first == 's' || first == 'S') {
      choice_ = LedgerErrorChoice::stop;
      return false;
    }
    if (first == 'g' || first == 'G') return true;
    if (first == 'a' || first == 'A') {
      choice_ = LedgerErrorChoice::go_on;
      return true;
    }
  }
}

bool WorkerUserInterface::message_goes_on(std::string_view text) {
  LoanOutcome& outcome = slot_->outcome;
  outcome.messages.emplace_back(text);
  // The file's own error message is the statement it could not run.
  outcome.statement = std::string(dictionary::LIB_file_error());
  const bool go_on = policy_.goes_on(text, slot_->input);
  if (!go_on) outcome.stop_requested = true;
  return go_on;
}

void WorkerUserInterface::put_on_clipboard(std::string_view text) { slot_->outcome.clipboard = std::string(text); }

}  // namespace host
