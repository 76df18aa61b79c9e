#include "significant_digits.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace runtime {

SignificantDigits significant_digits15(double x) {
  // "%.14e" gives d.dddddddddddddde[+-]XX: exactly 15 significant digits.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", x);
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
