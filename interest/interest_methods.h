// The three interest methods of a loan, one of which the interest concept
// chooses (interest/interest_method_selection.h).  Each acts on the run's
// working state and leaves the interest to deduct in Loc.VlrInt.
#pragma once

#include "data/working_state.h"

// Days elapsed since the last interest charge, once every interest period.
void day_count_interest(WorkingState& Loc);

// The yearly rate prorated by the days the period counts (method "N").
void period_days_interest(WorkingState& Loc);

// The rate applied as a rate per payroll period (method "F").
void flat_rate_interest(WorkingState& Loc);
