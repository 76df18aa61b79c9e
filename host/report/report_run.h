// `tarvos report`: the page of one period and payroll type, read from the
// payroll database without changing it, written to a file (or standard
// output) whole or not at all.
#pragma once

#include <string>

namespace host {

struct ReportRequest {
  std::string database;
  std::string period_id;
  std::string payroll_type;
  std::string output_path;  // "-": standard output
  // The page of a period with no recorded liquidation; without it, refused.
  bool allow_empty = false;
};

// Throws StoreError when the database cannot be read or the period has no
// recorded liquidation (unless allow_empty), and std::runtime_error
// when the page cannot be written.
void run_report(const ReportRequest& request);

}  // namespace host
