// The loans in flight between the thread that reads and writes the payroll
// and the worker threads that compute them: a ring of a fixed number of
// slots, so that memory stays the same whatever the number of loans.
//
// The reading thread fills the next free slot and publishes it; workers take
// published loans in the order of the run; the reading thread takes the
// results back oldest first.  The loans may instead be read on a thread of
// their own (wait_for_free_slots, unpublished_slot, publish, end_of_loans), so that the writing thread only
// takes results back (oldest_finished_or_end).  Results leave so that rows and trace lines leave in loan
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

  // A reading thread apart from the writing one ----------------------------
  // Fills several slots and publishes them at once, so that it takes the
  // window's lock once for them all.  The number of free slots, waiting while
  // the window is full until an eighth of it is free (so that the writer
  // need not wake the reading thread for every loan it takes back); 0 once
  // stop_reading() is called.
  std::int64_t wait_for_free_slots();
  // The slot of the loan `offset` places after the last published one, to be
  // filled; offset below what wait_for_free_slots() gave.
  LoanSlot& unpublished_slot(std::int64_t offset);
  // Publishes the next `loans` filled slots and wakes the workers for them.
  void publish(std::int64_t loans);
  // The reading thread has read its last loan.
  void end_of_loans();
  // The reading thread is to read no more (the writer stops).
  void stop_reading();
  // Waits for the oldest loan in flight to be finished and returns it, as
  // oldest_finished(); null when the reading thread has ended and every loan
  // it published is released.
  LoanSlot* oldest_finished_or_end();

  // Workers --------------------------------------------------------------
  // The next published loans, at most `most` of them in loan order, into
  // `loans`, waiting until there are `most` unless no more can come before
  // these are taken; false when the window is closed and drained.
  bool take(std::vector<LoanSlot*>& loans, std::size_t most);
  void finish(LoanSlot& slot);
  // Loans after `index` are not computed.
  void stop_after(std::int64_t index);
  bool stopped_before(std::int64_t index) const;

  // The slot of a loan in flight, by its index in the run.
  LoanSlot& slot_of(std::int64_t index) { return slots_[static_cast<std::size_t>(index) % slots_.size()]; }
  const LoanSlot& slot_of(std::int64_t index) const { return slots_[static_cast<std::size_t>(index) % slots_.size()]; }

 private:
  // Loans in flight below which a full window's reading thread is woken.
  std::int64_t in_flight_when_refilled() const;
  LoanSlot& prepared_slot(std::int64_t index);
  bool enough_finished_to_take_back() const;
  // Under the lock: whether a worker asking for wanted_ loans takes those
  // published now; whether one of those idle would; the writer begins to
  // wait for the oldest loan.
  bool worth_taking() const;
  bool a_worker_would_take() const;
  void begin_waiting_for_oldest();

  mutable std::mutex lock_;
  std::condition_variable work_;
  std::condition_variable finished_;
  std::vector<LoanSlot> slots_;
  std::int64_t published_ = 0;  // loans handed to the workers
  std::int64_t taken_ = 0;      // loans a worker took
  std::int64_t released_ = 0;   // loans the reading thread took back
  std::int64_t stop_after_ = std::numeric_limits<std::int64_t>::max();
  int idle_workers_ = 0;
  std::size_t wanted_ = 1;  // the loans a worker asks for at once
  bool reader_waiting_ = false;
  bool closed_ = false;
  std::condition_variable freed_;
  bool filler_waiting_ = false;  // the reading thread waits for a free slot
  bool loans_ended_ = false;
  bool reading_stopped_ = false;
};

}  // namespace host
