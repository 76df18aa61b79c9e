// Rounding to whole amounts and the pictures that show values in trace lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "outside/runtime/decimal_rounding.h"
#include "outside/runtime/number_pictures.h"

namespace {

// Pins how amounts are rounded or cut to whole numbers, and how reals, dates and integers are
// shown as text. Rounding and the real picture both work from fifteen significant decimal digits,
// so binary noise in a double does not reach the result. Most cases are tables of input and exact
// expected output; values that equality cannot judge are tested on their own.
struct RoundingCase {
  double value;
  double whole;
};

TEST(RoundToWhole, RoundsTheFifteenDigitDecimalHalfAwayFromZero) {
  const RoundingCase cases[] = {
      {14.499999999999998, 15},  // the double nearest 0.145 * 100 reads 14.5000000000000
      {8.8, 9},
      {-2.5, -3},
      {2.5, 3},
      {0.5, 1},
      {0.49999999999999994, 1},  // 15 digits: 0.500000000000000
      {0.49999999999999, 0},
      {98.56262833675564, 99},
      {1234.5678, 1235},
      {-1234.4999, -1234},
      {0.04, 0},
      {123456789012345.67, 123456789012346},
      {1e308, 1e308},  // nothing to round
      {-1e308, -1e308},
      {4503599627370497.0, 4503599627370497.0},
  };
  for (const auto& c : cases) EXPECT_EQ(runtime::round_to_whole(c.value), c.whole) << c.value;
}

// NaN equals nothing, itself included, and -0 equals 0, so these cases ask isnan and signbit
// instead of comparing.
TEST(RoundToWhole, LeavesValuesWithoutAFractionAsTheyAre) {
  EXPECT_TRUE(std::isinf(runtime::round_to_whole(INFINITY)));
  EXPECT_TRUE(std::isnan(runtime::round_to_whole(NAN)));
  EXPECT_TRUE(std::signbit(runtime::round_to_whole(-0.3)));  // -0: still not above 0
}

// Converting a double that does not fit the integer type is undefined in C++, so out-of-range
// values must be clamped and NaN given its own result, 0.
TEST(TruncateToInt32, CutsTowardZeroAndClamps) {
  constexpr auto hi = std::numeric_limits<std::int32_t>::max();
  constexpr auto lo = std::numeric_limits<std::int32_t>::min();
  const std::pair<double, std::int32_t> cases[] = {
      {30.9, 30}, {-30.9, -30}, {0.0, 0}, {1e300, hi}, {-1e300, lo}, {2147483647.5, hi}, {NAN, 0}, {-INFINITY, lo},
  };
  for (const auto& [value, cut] : cases) EXPECT_EQ(runtime::truncate_to_int32(value), cut) << value;
}

TEST(RealPicture, FixedNotationWithFifteenSignificantDigits) {
  // The first two inputs differ only in their sixteenth digit: 4 leaves the fifteenth at 6, 5
  // raises it to 7.
  const std::pair<double, const char*> cases[] = {
      {98.56262833675564, "98.5626283367556"},
      {98.56262833675565, "98.5626283367557"},
      {0.00985626283367556, "0.00985626283367556"},
      {30.0, "30"},
      {0.01, "0.01"},
      {0.1 + 0.2, "0.3"},
      {-0.0, "0"},
      {0.0, "0"},
      {-2.5, "-2.5"},
      {365.25, "365.25"},
      {1e-5, "0.00001"},
      {123456789012345678.0, "123456789012346000"},
      {INFINITY, "inf"},
      {-INFINITY, "-inf"},
      {NAN, "nan"},
  };
  for (const auto& [value, shown] : cases) EXPECT_EQ(runtime::real_text(value), shown) << value;
  EXPECT_EQ(runtime::real_text(1e308), "1" + std::string(308, '0'));
  // 1e-300 has its 1 in the 300th decimal place, so 299 zeros stand before it and no exponent is
  // used.
  EXPECT_EQ(runtime::real_text(-1e-300), "-0." + std::string(299, '0') + "1");
}

TEST(DatePicture, DayMonthYearWithPointsAndEmptyForNoDate) {
  EXPECT_EQ(runtime::date_text(1), "01.01.1801");
  // 2994623 is the last day with a four-digit year; the next day widens the year instead of
  // cutting it.
  EXPECT_EQ(runtime::date_text(2994623), "31.12.9999");
  EXPECT_EQ(runtime::date_text(2994624), "01.01.10000");
  EXPECT_EQ(runtime::date_text(0), "");
  EXPECT_EQ(runtime::date_text(-7), "");
  EXPECT_EQ(runtime::int_text(-42), "-42");
}

}  // namespace
