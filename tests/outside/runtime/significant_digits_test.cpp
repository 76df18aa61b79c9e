// The 15 significant digits of a real, against the C library's "%.14e" that
// defines them: every digit and exponent must be the same, ties included,
// since rounding and trace pictures are built on them.
#include "outside/runtime/significant_digits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// The digits as "%.14e" writes them, in the same shape.
std::string by_printf(double x) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", x);
  const char* p = buf;
  std::string out = *p == '-' ? "-" : "+";
  if (*p == '-') ++p;
  out += *p;
  out.append(p + 2, 14);
  return out + " e" + std::to_string(std::atoi(p + 17));
}

std::string by_runtime(double x) {
  const runtime::SignificantDigits d = runtime::significant_digits15(x);
  return std::string(d.negative ? "-" : "+") + std::string(d.digits, 15) + " e" + std::to_string(d.exponent);
}

TEST(SignificantDigits, MatchPrintfOnTiesAndLimits) {
  const double cases[] = {
      1e14 + 0.5,  // 16 digits ending in 5: a tie, to even (down)
      1e14 + 1.5,  // a tie, to even (up)
      -(1e14 + 2.5),
      1e13 + 0.25,
      1e13 + 0.75,
      0.1,
      2.675,
      1234.5678,
      -98.56262833675564,
      123456789012345.67,
      4503599627370497.0,
      std::numeric_limits<double>::max(),
      std::numeric_limits<double>::min(),
      std::numeric_limits<double>::denorm_min(),
      -std::numeric_limits<double>::denorm_min(),
  };
  for (const double x : cases) EXPECT_EQ(by_runtime(x), by_printf(x)) << x;
}

TEST(SignificantDigits, MatchPrintfOnRandomRealsAndAmounts) {
  std::mt19937_64 draw(20231);
  for (int i = 0; i < 200000; ++i) {
    // Any finite bit pattern, and amounts of cents as the payroll holds them.
    const std::uint64_t bits = draw();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    if (std::isfinite(any) && any != 0) {
      EXPECT_EQ(by_runtime(any), by_printf(any)) << any;
    }
    const double cents = static_cast<double>(static_cast<std::int64_t>(draw() % 100000000000000)) / 100;
    if (cents != 0) {
      EXPECT_EQ(by_runtime(-cents), by_printf(-cents)) << cents;
    }
  }
}

}  // namespace
