// The TAB_N rows a dry run of a period with another deduction module would
// write, for `tarvos diff --against`.  A process loads one module, so the dry
// run is a child process of this same program (`tarvos --module NEW
// liquidate DB --dry-run --csv -`), its CSV read back through a pipe; it
// writes nothing to the database and no trace file.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "host/store/result_reader.h"

namespace host {

// The dry run did not finish: `report` is what it wrote on its standard
// error (its error line, the module check's refusal), `status` its exit
// status.
class DryRunFailed : public std::runtime_error {
 public:
  DryRunFailed(int status, std::string report)
      : std::runtime_error(report), status(status), report(std::move(report)) {}
  int status;
  std::string report;
};

// The rows of the dry run of `period_id` and `payroll_type_id` with the
// module file `module`, in the order of ResultReader::results.  Throws
// DryRunFailed when the dry run fails, std::runtime_error when it cannot be
// started or what it wrote is not its CSV.
std::unique_ptr<ResultCursor> dry_run_rows(const std::string& database, const std::string& period_id,
                                           const std::string& payroll_type_id, const std::string& module);

}  // namespace host
