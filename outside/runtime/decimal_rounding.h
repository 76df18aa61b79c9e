// Rounding to a whole amount and truncation, as the payroll runtime does them.
#pragma once

#include <cstdint>

namespace runtime {

// The real is first written as a decimal of 15 significant digits and that
// decimal is rounded to the nearest whole unit, halves away from zero: so
// 14.499999999999998 (the double nearest 0.145 * 100) rounds to 15, 8.8 to
// 9 and -2.5 to -3.  A value with no fraction to lose (whole already, too
// large to hold one, or not finite) comes back unchanged.
double round_to_whole(double x);

// A real cut toward zero into an int32; values beyond the int32 range clamp
// to it and NaN gives 0.
std::int32_t truncate_to_int32(double x);

}  // namespace runtime
