#include "host/liquidation/loan_window.h"

#include <algorithm>

namespace host {

namespace {

// Sets `flag` under `lock`, so that a waiter cannot miss it between its
// check and its wait; the caller wakes the waiters after.
void raise_under(std::mutex& lock, bool& flag) {
  std::lock_guard<std::mutex> hold(lock);
  flag = true;
}

}  // namespace

LoanWindow::LoanWindow(std::size_t capacity) : slots_(std::max<std::size_t>(capacity, 1)) {}

bool LoanWindow::full() const {
  std::lock_guard<std::mutex> hold(lock_);
  return published_ - released_ == static_cast<std::int64_t>(slots_.size());
}

bool LoanWindow::empty() const {
  std::lock_guard<std::mutex> hold(lock_);
  return published_ == released_;
}

LoanSlot& LoanWindow::free_slot() {
  std::lock_guard<std::mutex> hold(lock_);
  return prepared_slot(published_);
}

LoanSlot& LoanWindow::prepared_slot(std::int64_t index) {
  LoanSlot& slot = slot_of(index);
  slot.index = index;
  slot.finished = false;
  slot.outcome.clear();
  return slot;
}

void LoanWindow::publish() {
  std::lock_guard<std::mutex> hold(lock_);
  ++published_;
}

void LoanWindow::wake_workers() {
  bool wake;
  {
    std::lock_guard<std::mutex> hold(lock_);
    wake = a_worker_would_take();
  }
  if (wake) work_.notify_one();
}

// A worker takes the loans published only once they make a whole batch of
// what it asks for (a fuller read-ahead), unless no more can come before
// they are taken: the loans have ended or are no longer read, the window
// is full, or the writer waits for the oldest loan and no worker holds it.
bool LoanWindow::worth_taking() const {
  const std::int64_t available = published_ - taken_;
  if (available == 0) return false;
  return available >= static_cast<std::int64_t>(wanted_) || closed_ || loans_ended_ || reading_stopped_ ||
         published_ - released_ == static_cast<std::int64_t>(slots_.size()) || (reader_waiting_ && released_ == taken_);
}

bool LoanWindow::a_worker_would_take() const { return idle_workers_ > 0 && worth_taking(); }

void LoanWindow::begin_waiting_for_oldest() {
  reader_waiting_ = true;
  // The oldest loan may be one that workers leave for a fuller batch.
  if (a_worker_would_take()) work_.notify_one();
}

LoanSlot& LoanWindow::oldest_finished() {
  std::unique_lock<std::mutex> hold(lock_);
  LoanSlot& slot = slot_of(released_);
  begin_waiting_for_oldest();
  finished_.wait(hold, [&] { return slot.finished; });
  reader_waiting_ = false;
  return slot;
}

LoanSlot* LoanWindow::oldest_if_finished() {
  std::lock_guard<std::mutex> hold(lock_);
  if (released_ == published_) return nullptr;
  LoanSlot& slot = slot_of(released_);
  return slot.finished ? &slot : nullptr;
}

void LoanWindow::release_oldest() {
  bool wake_filler;
  {
    std::lock_guard<std::mutex> hold(lock_);
    ++released_;
    wake_filler = filler_waiting_ && in_flight_when_refilled() == published_ - released_;
  }
  if (wake_filler) freed_.notify_one();
}

std::int64_t LoanWindow::in_flight_when_refilled() const {
  const auto size = static_cast<std::int64_t>(slots_.size());
  return size - std::max<std::int64_t>(size / 8, 1);
}

std::int64_t LoanWindow::wait_for_free_slots() {
  std::unique_lock<std::mutex> hold(lock_);
  const auto size = static_cast<std::int64_t>(slots_.size());
  if (published_ - released_ == size) {
    filler_waiting_ = true;
    freed_.wait(hold, [&] { return reading_stopped_ || published_ - released_ <= in_flight_when_refilled(); });
    filler_waiting_ = false;
  }
  return reading_stopped_ ? 0 : size - (published_ - released_);
}

LoanSlot& LoanWindow::unpublished_slot(std::int64_t offset) {
  // Only the reading thread changes published_, and no other thread looks at
  // a slot that is not published.
  return prepared_slot(published_ + offset);
}

void LoanWindow::publish(std::int64_t loans) {
  bool wake;
  {
    std::lock_guard<std::mutex> hold(lock_);
    published_ += loans;
    wake = a_worker_would_take();
  }
  // One worker: it wakes the next when it leaves loans worth taking.
  if (wake) work_.notify_one();
}

void LoanWindow::end_of_loans() {
  raise_under(lock_, loans_ended_);
  finished_.notify_one();
  work_.notify_all();
}

void LoanWindow::stop_reading() {
  raise_under(lock_, reading_stopped_);
  freed_.notify_one();
  work_.notify_all();
}

LoanSlot* LoanWindow::oldest_finished_or_end() {
  std::unique_lock<std::mutex> hold(lock_);
  LoanSlot& slot = slot_of(released_);
  begin_waiting_for_oldest();
  // The oldest slot's flag counts only once its loan is published: until
  // then it may still be that of the loan before it in the ring.
  finished_.wait(
      hold, [&] { return (released_ < published_ && slot.finished) || (loans_ended_ && released_ == published_); });
  reader_waiting_ = false;
  return released_ < published_ ? &slot : nullptr;
}

void LoanWindow::close() {
  raise_under(lock_, closed_);
  work_.notify_all();
}

bool LoanWindow::take(std::vector<LoanSlot*>& loans, std::size_t most) {
  loans.clear();
  std::unique_lock<std::mutex> hold(lock_);
  wanted_ = std::max<std::size_t>(most, 1);
  ++idle_workers_;
  work_.wait(hold, [&] { return worth_taking() || (closed_ && taken_ == published_); });
  --idle_workers_;
  while (taken_ < published_ && loans.size() < most) loans.push_back(&slot_of(taken_++));
  const bool wake_next = a_worker_would_take();
  hold.unlock();
  if (wake_next) work_.notify_one();
  return !loans.empty();
}

void LoanWindow::finish(LoanSlot& slot) {
  bool wake_reader;
  {
    std::lock_guard<std::mutex> hold(lock_);
    slot.finished = true;
    wake_reader = reader_waiting_ && slot.index >= released_ && enough_finished_to_take_back();
  }
  if (wake_reader) finished_.notify_one();
}

// The thread waiting for the oldest loan is woken for an eighth of the
// window finished from the oldest on, or for every loan the workers took,
// rather than for each loan: it then takes them back at once, and a worker
// faster than it does not pay for a wake-up a loan.  Waking it once every
// taken loan is finished keeps it from waiting for loans no worker holds.
bool LoanWindow::enough_finished_to_take_back() const {
  const std::int64_t batch = std::max<std::int64_t>(static_cast<std::int64_t>(slots_.size()) / 8, 1);
  for (std::int64_t index = released_; index < taken_; ++index) {
    if (!slot_of(index).finished) return false;
    if (index - released_ + 1 == batch) return true;
  }
  return true;
}

void LoanWindow::stop_after(std::int64_t index) {
  std::lock_guard<std::mutex> hold(lock_);
  stop_after_ = std::min(stop_after_, index);
}

bool LoanWindow::stopped_before(std::int64_t index) const {
  std::lock_guard<std::mutex> hold(lock_);
  return index > stop_after_;
}

}  // namespace host
