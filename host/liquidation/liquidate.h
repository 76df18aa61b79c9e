// The payroll liquidation: every loan of the scope through the deduction
// module, its rows replacing the scope's TAB_N rows in one transaction.
//
//   1. The period and payroll type are read, then every loan is checked
//      before any is computed; a bad loan writes nothing (or, asked to skip,
//      is skipped and has no rows).
//   2. The loans are read again in the order EMPLEADO, N_PRESTAMO and pass
//      through a bounded window to the worker threads; their rows, CSV lines
//      and trace lines are written in loan order as the oldest loans finish,
//      so that the results are the same whatever the number of workers.
//   3. A loan whose lookup the database could not answer, or whose rejected
//      ledger query stops the run, ends it: the transaction rolls back and
//      neither the CSV nor the trace appears.
#pragma once

#include <optional>
#include <string>

#include "host/liquidation/ledger_error_policy.h"
#include "host/store/payroll_store.h"
#include "host/store/store_access.h"

namespace host {

struct LiquidationRequest {
  std::string database;
  RunScope scope;
  std::string trace_path = "tarvos-trace.txt";  // appended
  // --trace: the file is made even when nothing is traced; a dry run traces
  // only then.
  bool trace_path_given = false;
  std::optional<std::string> csv_path;  // "-": standard output
  unsigned threads = 1;
  bool threads_counted = false;  // `threads` is the count of the CPUs this process may use
  bool skip_invalid = false;
  // Everything but the writes: no TAB_N rows replaced, no run record, the
  // database opened read-only.
  bool dry_run = false;
  LedgerErrorChoice ledger_errors = LedgerErrorChoice::stop;
  // --no-progress: no progress bar, even on a terminal; --quiet: neither the
  // bar nor the summary (warnings and errors are still written).
  bool progress_bar = true;
  bool summary = true;
  // --verbose: the summary also says how many loans' ledger and balances
  // were asked of the database one by one.
  bool verbose = false;
  // --json: the summary as JSON on standard output, not on standard error
  // (written even when `summary` is not); the CSV then goes to a file.
  bool json_summary = false;
};

// How the liquidation uses the database: it reads and writes it (a dry run
// only reads it).
inline constexpr StoreAccess liquidation_access = StoreAccess::existing;

// Runs the liquidation, reporting on standard error; the exit status
// (host/process/exit_status.h, or 128 + the signal that stopped it).
int liquidate(const LiquidationRequest& request);

}  // namespace host
