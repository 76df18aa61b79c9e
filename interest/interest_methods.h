// The interest of a loan, by one of three methods chosen per interest
// concept_code.  Each routine acts on the run's working state and leaves the
// interest to deduct in Loc.VlrInt.
#pragma once

#include "data/working_state.h"

// Reads the interest concept_code's method and trace switch and runs one method.
void interest_method_selection(WorkingState& Loc);

// Days elapsed since the last interest charge, once every interest period.
void day_count_interest(WorkingState& Loc);

// The yearly rate prorated by the days the period counts (method "N").
void period_days_interest(WorkingState& Loc);

// The rate applied as a rate per payroll period (method "F").
void flat_rate_interest(WorkingState& Loc);
