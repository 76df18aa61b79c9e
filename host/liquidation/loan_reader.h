// The loans of the second pass read on a thread of their own into the loan
// window, so that the run's thread only writes: it takes the results back
// in loan order and puts them into TAB_N, the CSV and the trace.  The cursor
// reads on a connection of its own (the store reads apart).  A loan that
// `check` gives problems is skipped; a failure to read ends the reading, and
// the writer meets it after the loans read before it, where it would have
// read it itself.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include "host/liquidation/loan_window.h"
#include "host/store/payroll_store.h"

namespace host {

class LoanReader {
 public:
  using Check = std::function<void(LoanInput&)>;

  // Starts reading at once.
  LoanReader(LoanWindow& window, std::unique_ptr<LoanCursor> cursor, Check check);
  // Stops the reading, if it has not ended, and waits for the thread.
  ~LoanReader();
  LoanReader(const LoanReader&) = delete;
  LoanReader& operator=(const LoanReader&) = delete;

  // After the window's oldest_finished_or_end() gave null: waits for the
  // thread and throws what the reading threw.
  void finish();
  std::int64_t loans_read() const { return loans_read_; }
  std::int64_t loans_skipped() const { return loans_skipped_; }

 private:
  void read();
  // Reads the next loan; false after the last one or a failure to read.
  bool next_loan(LoanInput& loan);
  // Checks the loan; whether it is skipped.
  bool loan_skipped(LoanInput& loan);

  LoanWindow& window_;
  std::unique_ptr<LoanCursor> cursor_;
  Check check_;
  std::int64_t loans_read_ = 0;
  std::int64_t loans_skipped_ = 0;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace host
