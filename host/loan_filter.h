// Which loans of MSP one liquidation takes, and therefore which TAB_N rows of
// the period and payroll type it replaces: a run narrowed to one employee
// replaces that employee's rows and leaves every other employee's rows as
// they are.  Every narrowing is a test on the employee code alone, so that a
// store can apply it both to the loans it streams and to the rows it deletes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

struct LoanFilter {
  // --employee: only this employee's loans (the code exactly as MSP holds it).
  std::optional<std::string> employee;

  // True when the loans of this employee code belong to the run.
  bool admits(std::string_view employee_code) const;
};

}  // namespace host
