/*
 * Weighs the differences between the calendar parts of two dates.
 */
#include "data/thirty_day_months.h"

#include "outside/runtime/day_numbers.h"

std::int64_t thirty_day_months_between(std::int64_t from, std::int64_t to) {
  const runtime::CivilDate a = runtime::civil_of(from), b = runtime::civil_of(to);
  // January 31 to February 1 gives 30 - 30 = 0.
  return (b.year - a.year) * 360 + (b.month - a.month) * 30 + (b.day - a.day);
}
