// How values are shown in trace lines.
//
//   real  fixed notation with at most 15 significant digits (the 15th
//         rounded), no exponent, no grouping, trailing zeros and a trailing
//         point removed, -0 as 0; 30.0 shows as 30, 0.01 as 0.01.  A value
//         that is not finite shows as inf, -inf or nan.
//   int32 decimal digits, a leading minus when negative.
//   date  picture "D6.": dd.mm.yyyy, two-digit day and month, a year of at
//         least four digits; a day number of 0 or less shows as empty text.
#pragma once

#include <cstdint>
#include <string>

namespace runtime {

std::string real_text(double x);
std::string int_text(std::int64_t n);
std::string date_text(std::int64_t day);

}  // namespace runtime
