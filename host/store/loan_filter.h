// Which loans of MSP one liquidation takes, and therefore which TAB_N rows of
// the period and payroll type it replaces: a run narrowed to one employee
// replaces that employee's rows and leaves every other employee's rows as
// they are.  Every narrowing is a test on the employee code alone, so that a
// store can apply it both to the loans it streams and to the rows it deletes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/store/loan_shard.h"

namespace host {

struct LoanFilter {
  // --employee: only this employee's loans (the code exactly as MSP holds it).
  std::optional<std::string> employee;
  // --shard K/N: only the employees whose code falls in this host's shard.
  std::optional<LoanShard> shard;

  // True when the run takes every loan of the period.
  bool admits_all() const { return !employee && !shard; }

  // True when the loans of this employee code belong to the run.
  bool admits(std::string_view employee_code) const;
};

}  // namespace host
