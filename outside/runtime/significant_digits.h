// A finite, non-zero real written as a decimal of 15 significant digits, the
// precision the runtime's decimal arithmetic and its number pictures work in.
// The 15th digit is rounded (to nearest, ties to even, as printf does), not cut.
#pragma once

#include <cstdint>

namespace runtime {

struct SignificantDigits {
  bool negative;
  char digits[15];  // '0'..'9', the first one not '0'
  int exponent;     // value = 0.d1d2...d15 x 10^(exponent + 1)
};

SignificantDigits significant_digits15(double x);

}  // namespace runtime
