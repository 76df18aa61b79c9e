#include "outside/runtime/decimal_rounding.h"

#include <cmath>
#include <limits>

#include "outside/runtime/significant_digits.h"

namespace runtime {

double round_to_whole(double x) {
  if (!std::isfinite(x) || std::trunc(x) == x) return x;
  const SignificantDigits d = significant_digits15(x);
  // |x| < 0.1: the decimal is below one half, whatever its digits.
  if (d.exponent < -1) return d.negative ? -0.0 : 0.0;
  // The whole part holds the first exponent+1 digits (at most 15, each of
  // which fits a 64-bit integer); the digit after them decides the rounding.
  const int whole_digits = d.exponent + 1 < 15 ? d.exponent + 1 : 15;
  std::int64_t whole = 0;
  for (int i = 0; i < whole_digits; ++i) whole = whole * 10 + (d.digits[i] - '0');
  for (int i = whole_digits; i < d.exponent + 1; ++i) whole *= 10;
  if (whole_digits < 15 && d.digits[whole_digits] >= '5') ++whole;
  const double magnitude = static_cast<double>(whole);
  return d.negative ? -magnitude : magnitude;
}

std::int32_t truncate_to_int32(double x) {
  if (std::isnan(x)) return 0;
  if (x >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (x <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(x);
}

}  // namespace runtime
