// Days between two dates counted in months of 30 days and years of 360, the
// day of the month entering as the calendar gives it (a 31st counts 31, the
// end of February 28 or 29): the count of day-count types other than "J",
// which the installment check and the day-count interest share.  Unlike the
// runtime's commercial dates (outside/runtime/commercial_dates.h), no day is
// capped at 30.
#pragma once

#include <cstdint>

// The days from `from` to `to` (day numbers), `from` itself not counted.
std::int64_t thirty_day_months_between(std::int64_t from, std::int64_t to);
