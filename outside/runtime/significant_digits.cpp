#include "outside/runtime/significant_digits.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace runtime {

SignificantDigits significant_digits15(double x) {
  // Scientific with 14 decimals gives d.dddddddddddddde[+-]XX: exactly 15
  // significant digits, rounded exactly (half to even) as printf's "%.14e"
  // rounds them, character for character, at a fraction of its cost (it is
  // asked for every amount of a trace line).
  char buf[40];
  const std::to_chars_result written = std::to_chars(buf, buf + sizeof buf - 1, x, std::chars_format::scientific, 14);
  *written.ptr = '\0';
  SignificantDigits out{};
  const char* p = buf;
  out.negative = (*p == '-');
  if (out.negative) ++p;
  out.digits[0] = *p++;
  ++p;  // the decimal point
  std::memcpy(out.digits + 1, p, 14);
  p += 14;
  out.exponent = std::atoi(p + 1);  // past the 'e'
  return out;
}

}  // namespace runtime
