// The day counts of the payroll period that the installment check, the
// additional charge and the interest methods each take afresh from the
// period and the payroll type into the run's working state.
#pragma once

#include "data/working_state.h"

// The days the period counts, capped by the payroll type (Loc.Calc.DiaPrd).
void count_period_days(WorkingState& Loc);

// The extra days of a period that ends on 28 or 29 February, 0 for any other
// end (Loc.Calc.DiasExc).
void february_extra_days(WorkingState& Loc);
