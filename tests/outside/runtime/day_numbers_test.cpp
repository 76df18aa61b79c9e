// Day numbers and the commercial (30/360) date arithmetic.
#include "outside/runtime/day_numbers.h"

#include <gtest/gtest.h>

#include <string>

#include "outside/runtime/commercial_dates.h"
#include "outside/runtime/number_pictures.h"

namespace {

// Pins the calendar day count, where 1801-01-01 is day 1, and the arithmetic that adds days in
// months of thirty. ISO texts become day numbers, and results are compared as numbers or turned
// back into text. The helper dereferences the parse result unchecked, so it may be given only
// dates that parse.
std::int64_t day(const char* iso) { return *runtime::parse_iso_date(iso); }

TEST(DayNumbers, EveryKeptDateIsAboveZeroAndRoundTrips) {
  EXPECT_EQ(day("1801-01-01"), 1);
  EXPECT_EQ(day("9999-12-31"), runtime::last_day_number);
  EXPECT_EQ(day("2021-03-01") - day("2021-02-28"), 1);
  EXPECT_EQ(day("2024-03-01") - day("2024-02-28"), 2);
  for (const char* iso : {"1801-01-01", "1900-02-28", "2000-02-29", "2021-12-31", "9999-12-31"})
    EXPECT_EQ(runtime::iso_date(day(iso)), iso);
  EXPECT_EQ(runtime::year_of(day("2024-02-29")), 2024);
  EXPECT_EQ(runtime::month_of(day("2024-02-29")), 2);
  EXPECT_EQ(runtime::day_of(day("2024-02-29")), 29);
}

TEST(DayNumbers, OnlyCalendarDatesInTheKeptRangeParse) {
  // 1800-12-31 is a real date, but one day before day 1 it would be number 0, outside the kept
  // range.
  for (const char* bad : {"2021-02-30", "2023-02-29", "2021-13-01", "2021-00-10", "2021-01-00", "1800-12-31",
                          "2021-1-01", "20210101", "abcd-ef-gh", "2021-01-01T00", " 2021-01-01", ""})
    EXPECT_FALSE(runtime::parse_iso_date(bad).has_value()) << bad;
}

TEST(DayNumbers, DatesBeyondFourDigitYearsStayDefined) {
  // 2994623 + 2147483647 = 2150478270 exceeds a signed 32-bit integer, so the sum is made in 64
  // bits and date_field stops at 2147483647.
  const std::int64_t far = day("9999-12-31") + 2147483647LL;
  EXPECT_EQ(runtime::date_text(far).substr(6), std::to_string(runtime::year_of(far)));
  EXPECT_GT(runtime::year_of(far), 5000000);
  EXPECT_EQ(runtime::date_field(far), 2147483647);
}

TEST(CommercialDates, MonthsOfThirtyDays) {
  struct Case {
    const char* start;
    std::int64_t days;
    const char* result;
  };
  // 20 December plus 21 is day 41 of a thirty-day month, hence 11 January of the next year.
  const Case cases[] = {
      {"2021-01-15", 30, "2021-02-15"},
      // The 31st counts as the 30th; 30 Feb is the last day.
      {"2021-01-31", 30, "2021-02-28"},
      {"2021-02-28", 30, "2021-03-28"},
      {"2024-01-30", 30, "2024-02-29"},
      {"2021-01-31", 0, "2021-01-30"},
      {"2021-03-15", -30, "2021-02-15"},
      {"2020-12-20", 21, "2021-01-11"},
      {"2021-01-15", 360, "2022-01-15"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(runtime::iso_date(runtime::commercial_add_days(day(c.start), c.days)), c.result)
        << c.start << " + " << c.days;
}

TEST(CommercialDates, HugeCountsClampToTheDayNumberRange) {
  EXPECT_EQ(runtime::commercial_add_days(day("9999-12-31"), 2147483647), 2147483647);
  // The lower limit is written as a subtraction because 2147483648 does not fit a 32-bit int.
  EXPECT_EQ(runtime::commercial_add_days(day("1801-01-01"), -2147483647LL - 1), -2147483647 - 1);
}

}  // namespace
