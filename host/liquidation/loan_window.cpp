#include "host/liquidation/loan_window.h"

#include <algorithm>

namespace host {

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
  LoanSlot& slot = slot_of(published_);
  slot.index = published_;
  slot.finished = false;
  slot.outcome.clear();
  return slot;
}

void LoanWindow::publish() {
  std::lock_guard<std::mutex> hold(lock_);
  ++published_;
}

void LoanWindow::wake_workers() {
  bool idle;
  {
    std::lock_guard<std::mutex> hold(lock_);
    idle = idle_workers_ > 0 && taken_ < published_;
  }
  if (idle) work_.notify_all();
}

LoanSlot& LoanWindow::oldest_finished() {
  std::unique_lock<std::mutex> hold(lock_);
  LoanSlot& slot = slot_of(released_);
  reader_waiting_ = true;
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
  std::lock_guard<std::mutex> hold(lock_);
  ++released_;
}

void LoanWindow::close() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
  }
  work_.notify_all();
}

LoanSlot* LoanWindow::take() {
  std::unique_lock<std::mutex> hold(lock_);
  ++idle_workers_;
  work_.wait(hold, [&] { return taken_ < published_ || closed_; });
  --idle_workers_;
  if (taken_ == published_) return nullptr;
  return &slot_of(taken_++);
}

void LoanWindow::finish(LoanSlot& slot) {
  bool wake_reader;
  {
    std::lock_guard<std::mutex> hold(lock_);
    slot.finished = true;
    wake_reader = reader_waiting_ && slot.index == released_;
  }
  if (wake_reader) finished_.notify_one();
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
