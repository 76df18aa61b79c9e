// The worker threads of a liquidation.  Each has its own connection to the
// payroll database, its own trace file and message box, and calls the
// deduction module exactly as the payroll's host does: it loads the loan's
// MSP and CMP and the run's CPR and TNM into its thread's record buffers,
// tags its deduction-queue entry buffer with the loan's index in the run,
// binds its thread and calls TARVOS; then it takes the queue's entries and
// any fault the stand-ins met.
//
// The queue is one for the process, so a worker may take entries of loans
// that other workers are computing; entries are routed to their loans by
// the tag, under one lock, so that when a worker has taken the queue after
// its call every entry of its loan has reached the loan's slot.  With
// `csv_lines` the worker then makes the loan's CSV lines, so that the
// writer only puts finished text in loan order.
#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "host/liquidation/ledger_error_policy.h"
#include "host/liquidation/loan_window.h"
#include "host/module/module_loader.h"
#include "host/store/payroll_store.h"
#include "outside/records/records.h"

namespace host {

class LoanWorkers {
 public:
  // Starts one worker per connection; they compute the loans the window
  // publishes until it is closed.
  LoanWorkers(LoanWindow& window, std::vector<std::unique_ptr<WorkerConnection>> connections, LedgerErrorPolicy& policy,
              const CPRRecord& period, const TNMRecord& payroll_type, bool csv_lines);
  // Closes the window and waits for the workers.
  ~LoanWorkers();
  LoanWorkers(const LoanWorkers&) = delete;
  LoanWorkers& operator=(const LoanWorkers&) = delete;

 private:
  void work(WorkerConnection& connection);
  void compute(LoanSlot& slot, WorkerConnection& connection, outside::TraceFile& trace, WorkerUserInterface& ui);
  static void make_csv_lines(LoanSlot& slot);
  static outside::LoanAhead loan_ahead(const LoanSlot& slot);

  LoanWindow& window_;
  LedgerErrorPolicy& policy_;
  const CPRRecord period_;
  const TNMRecord payroll_type_;
  const bool csv_lines_;
  DeductionProcedure procedure_;
  std::vector<std::unique_ptr<WorkerConnection>> connections_;
  std::vector<std::thread> threads_;
};

}  // namespace host
