// `tarvos diff`: the deductions of one period against another's, for one
// payroll type, read from TAB_N without changing the database; or a period's
// deductions in TAB_N against what a dry run of it with another deduction
// module would write (before an upgrade of the module).
#pragma once

#include <optional>
#include <string>

namespace host {

struct DiffRequest {
  std::string database;
  std::string from_period;
  std::string to_period;
  std::string payroll_type;
  // --against, the other module: TAB_N of from_period (the same as to_period) against
  // the dry run of that period with this module file.
  std::optional<std::string> against;
  // Changes whose absolute difference is below it are left out of the list
  // (not out of the totals); 0 lists every change.
  double threshold = 0;
  std::optional<std::string> csv_path;  // "-": standard output; none: text on standard output
  bool json = false;                    // JSON on standard output, not text (never with csv_path)
  // A period with no recorded liquidation (recorded_liquidation.h) is
  // compared as empty; without it, refused.
  bool allow_empty = false;
};

// Runs the comparison; what it writes appears only when all of it was
// written.  Throws StoreError when the database cannot be read or a period
// compared from TAB_N has no recorded liquidation (unless allow_empty),
// DryRunFailed (dry_run_rows.h) when the dry run with the other module
// fails, and std::runtime_error when the output cannot be written.
void run_diff(const DiffRequest& request);

}  // namespace host
