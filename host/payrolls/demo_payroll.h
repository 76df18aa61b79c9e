// The sample payroll of `tarvos init --demo`: a company's employee loans
// across five concept sets (housing, vehicle, free-purpose, education and
// hardship loans), so that one liquidation shows every rule at work: the
// three interest methods, installment verification on and off with and
// without the count of overdue installments, ledger payments that limit the
// installment, the additional charge, a February period beside a monthly
// one, and the trace switched on for the housing loans.  The same payroll
// every time.
#pragma once

#include "host/store/payroll_store.h"

namespace host {

// Adds the sample payroll through `loader` (the caller commits).
void fill_demo_payroll(PayrollLoader& loader);

// The periods of the sample payroll, February ("2023-02") and March 2023
// ("2023-03"), and its monthly payroll type "M".
void add_demo_periods(PayrollLoader& loader);

}  // namespace host
