// The loans in flight between the thread that reads and writes the payroll
// and the worker threads that compute them: a ring of a fixed number of
// slots, so that memory stays the same whatever the number of loans.
//
// The reading thread fills the next free slot and publishes it; workers take
// published loans in the order of the run; the reading thread takes the
// results back oldest first, so that rows and trace lines leave in loan
// order whatever the number of workers.  When a loan stops the liquidation,
// the loans after it are not computed (they are marked cancelled), so that
// which loan stops a run does not depend on the number of workers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include "host/liquidation/loan_outcome.h"

namespace host {

class LoanWindow {
 public:
  explicit LoanWindow(std::size_t capacity);

  // Reading thread ------------------------------------------------------
  bool full() const;
  bool empty() const;
  // The slot of the next loan of the run, to be filled and then published.
  // Only while the window is not full.
  LoanSlot& free_slot();
  void publish();
  // Wakes the workers for the loans published since the last call: loans are
  // published in batches, so that a worker is not woken for every loan.
  void wake_workers();
  // Waits for the oldest loan in flight to be finished and returns it; it
  // stays the caller's until release_oldest().  Only while not empty.
  LoanSlot& oldest_finished();
  // The oldest loan in flight when it is finished, without waiting.
  LoanSlot* oldest_if_finished();
  void release_oldest();
  // No more loans: workers end when the published ones are done.
  void close();

  // Workers --------------------------------------------------------------
  // The next published loan, or null when the window is closed and drained.
  LoanSlot* take();
  void finish(LoanSlot& slot);
  // Loans after `index` are not computed.
  void stop_after(std::int64_t index);
  bool stopped_before(std::int64_t index) const;

  // The slot of a loan in flight, by its index in the run.
  LoanSlot& slot_of(std::int64_t index) { return slots_[static_cast<std::size_t>(index) % slots_.size()]; }

 private:
  mutable std::mutex lock_;
  std::condition_variable work_;
  std::condition_variable finished_;
  std::vector<LoanSlot> slots_;
  std::int64_t published_ = 0;  // loans handed to the workers
  std::int64_t taken_ = 0;      // loans a worker took
  std::int64_t released_ = 0;   // loans the reading thread took back
  std::int64_t stop_after_ = std::numeric_limits<std::int64_t>::max();
  int idle_workers_ = 0;
  bool reader_waiting_ = false;
  bool closed_ = false;
};

}  // namespace host
