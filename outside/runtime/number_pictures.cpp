/*
 * Formats reals, integers and dates as text. Reals are built by placing a decimal point among the
 * 15 digits from significant_digits15, so special values and zero must return before that call.
 */
#include "outside/runtime/number_pictures.h"

#include <cmath>
#include <cstdio>

#include "outside/runtime/day_numbers.h"
#include "outside/runtime/significant_digits.h"

namespace runtime {

std::string real_text(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  if (x == 0) return "0";
  const SignificantDigits d = significant_digits15(x);
  int used = 15;
  while (used > 1 && d.digits[used - 1] == '0') --used;

  std::string out;
  if (d.negative) out += '-';
  if (d.exponent < 0) {
    out += "0.";
    // For 0.01 the exponent is -2, so one zero goes between the point and the digit 1.
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out.append(d.digits, static_cast<std::size_t>(used));
    return out;
  }
  const int whole = d.exponent + 1;
  // No fraction is left, so zeros fill the whole part: 1200 has used = 2 and whole = 4, giving 12
  // and two zeros.
  if (used <= whole) {
    out.append(d.digits, static_cast<std::size_t>(used));
    out.append(static_cast<std::size_t>(whole - used), '0');
  } else {
    out.append(d.digits, static_cast<std::size_t>(whole));
    out += '.';
    out.append(d.digits + whole, static_cast<std::size_t>(used - whole));
  }
  return out;
}

std::string int_text(std::int64_t n) { return std::to_string(n); }

std::string date_text(std::int64_t day) {
  if (day <= 0) return {};
  const CivilDate c = civil_of(day);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04lld", c.day, c.month, static_cast<long long>(c.year));
  return buf;
}

}  // namespace runtime
