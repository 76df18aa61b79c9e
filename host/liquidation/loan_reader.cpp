#include "host/liquidation/loan_reader.h"

#include <algorithm>

namespace host {

namespace {

// Loans read between two publications: the window's lock is taken, and the
// workers woken, once for them all.
constexpr std::int64_t loans_per_publication = 32;

}  // namespace

LoanReader::LoanReader(LoanWindow& window, std::unique_ptr<LoanCursor> cursor, Check check)
    : window_(window), cursor_(std::move(cursor)), check_(std::move(check)), thread_([this] { read(); }) {}

LoanReader::~LoanReader() {
  window_.stop_reading();
  if (thread_.joinable()) thread_.join();
}

void LoanReader::finish() {
  thread_.join();
  if (failure_) std::rethrow_exception(failure_);
}

void LoanReader::read() {
  bool more = true;
  while (more) {
    const std::int64_t room = std::min(window_.wait_for_free_slots(), loans_per_publication);
    if (room == 0) break;
    std::int64_t filled = 0;
    while (filled < room) {
      LoanInput& loan = window_.unpublished_slot(filled).input;
      if (!(more = next_loan(loan))) break;
      if (!loan_skipped(loan)) ++filled;  // a skipped loan's slot takes the next loan
    }
    window_.publish(filled);
  }
  window_.end_of_loans();
}

bool LoanReader::next_loan(LoanInput& loan) {
  try {
    if (!cursor_->next(loan)) return false;
  } catch (...) {
    // The loans read before the failure are published first.
    failure_ = std::current_exception();
    return false;
  }
  ++loans_read_;
  return true;
}

bool LoanReader::loan_skipped(LoanInput& loan) {
  check_(loan);
  if (loan.problems.empty()) return false;
  ++loans_skipped_;
  return true;
}

}  // namespace host
