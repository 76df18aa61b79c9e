// The interest of a loan, by one of three methods chosen per interest
// concept (interest/interest_methods.h).
#pragma once

#include "data/working_state.h"

// Reads the interest concept's method and trace switch and runs one method,
// which leaves the interest to deduct in Loc.VlrInt.
void interest_method_selection(WorkingState& Loc);
