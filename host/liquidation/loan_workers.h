// The worker threads of a liquidation.  Each has its own connection to the
// payroll database, its own trace file and message box, and calls the
// deduction module exactly as the payroll's host does: it loads the loan's
// MSP and CMP and the run's CPR and TNM into its thread's record buffers,
// tags its deduction-queue entry buffer with the loan's index in the run,
// binds its thread with the loan's slot holding its deduction entries, and
// calls TARVOS; then it takes any fault the stand-ins met.
//
// The entries are held by the thread's binding rather than queued for the
// process, so each loan's rows reach its own slot in the order the run
// appended them, and no worker waits for another to take them.  With
// `csv_lines` the worker then makes the loan's CSV lines, so that the
// writer only puts finished text in loan order.
//
// Each worker also counts the loans whose ledger statement or balance
// look-up its connection sent to the database rather than answering from
// the rows it read ahead, so that the run can say how many went by the
// statement path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/liquidation/ledger_error_policy.h"
#include "host/liquidation/loan_window.h"
#include "host/module_loader/module_loader.h"
#include "host/store/payroll_store.h"
#include "outside/records/records.h"

namespace host {

// The loans the workers computed, and of them those that sent a ledger
// statement, or a balance look-up, to the database: the statement path.
struct StatementPathLoans {
  std::int64_t computed = 0;
  std::int64_t ledger = 0;
  std::int64_t balances = 0;
  std::string unstored_ledger_order;  // PayrollDatabase::unstored_ledger_order() of a connection
};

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

  // Closes the window, waits for the workers and sums their counts.
  StatementPathLoans finish();

 private:
  void work(WorkerConnection& connection, StatementPathLoans& counted);
  void compute(LoanSlot& slot, WorkerConnection& connection, outside::TraceFile& trace, WorkerUserInterface& ui,
               StatementPathLoans& counted);
  static void make_csv_lines(LoanSlot& slot);
  static outside::LoanAhead loan_ahead(const LoanSlot& slot);

  LoanWindow& window_;
  LedgerErrorPolicy& policy_;
  const CPRRecord period_;
  const TNMRecord payroll_type_;
  const bool csv_lines_;
  DeductionProcedure procedure_;
  std::vector<std::unique_ptr<WorkerConnection>> connections_;
  std::vector<StatementPathLoans> counted_;  // one a worker, written by it alone
  std::vector<std::thread> threads_;
};

}  // namespace host
