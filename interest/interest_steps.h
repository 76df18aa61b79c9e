// The steps the interest methods share: the trace items of the interest and
// of the prorated rate, and the interest on the balance that both prorating
// methods end with.  The methods call them; they call no method.
#pragma once

#include <string>
#include <string_view>

#include "data/working_state.h"

// `first_label` with the interest, then " SldTtl$ <base> PrcInt$ <fraction>":
// the interest and what it was worked out from, as the trace lines of every
// method show them ("VlrInt$ " alone on a line, " VlrInt$ " after others).
void add_interest_amount_items(std::string& line, std::string_view first_label, const WorkingState& Loc);

// " PrcInt$ <fraction> MSP:I <yearly rate> DiaAno$ <days a year> DiaInt$
// <days>": how the period's fraction of the yearly rate was made.
void add_interest_rate_items(std::string& line, const WorkingState& Loc);

// The interest of the period on the balance Loc.SldTtl at the fraction
// Loc.Calc.PrcInt, rounded to a whole amount and traced on the employee's
// line, then never below zero: the end of both prorating methods (by the
// days the period counts and by the days elapsed).
void interest_on_the_balance(WorkingState& Loc);
