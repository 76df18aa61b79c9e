// `tarvos diff`: the deductions of one period against another's, for one
// payroll type, read from TAB_N without changing the database.
#pragma once

#include <optional>
#include <string>

namespace host {

struct DiffRequest {
  std::string database;
  std::string from_period;
  std::string to_period;
  std::string payroll_type;
  // Changes whose absolute difference is below it are left out of the list
  // (not out of the totals); 0 lists every change.
  double threshold = 0;
  std::optional<std::string> csv_path;  // "-": standard output; none: text on standard output
};

// Runs the comparison; what it writes appears only when all of it was
// written.  Throws StoreError when the database cannot be read, and
// std::runtime_error when the output cannot be written.
void run_diff(const DiffRequest& request);

}  // namespace host
