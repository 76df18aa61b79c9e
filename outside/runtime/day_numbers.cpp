/*
 * Converts between day numbers, civil dates and ISO text. Two constexpr functions do the calendar
 * arithmetic relative to 1970-01-01, and epoch_offset shifts their results so that day 0 is 31
 * December 1800. Everything that splits a day number goes through civil_of, which limits its input
 * first, while day_number_of is the way back.
 */
#include "outside/runtime/day_numbers.h"

#include <chrono>
#include <cstdio>
#include <limits>

namespace runtime {

namespace {

// Days from 1970-01-01 to a civil date and back, on the proleptic Gregorian
// calendar, in 400-year eras so that any 64-bit year range is exact.
constexpr std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  // January and February belong to the preceding year here, which puts a leap day at the very end
  // of the shifted year.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Days since 1 March: 1 April gives (153 * 1 + 2) / 5 = 31, and 1 January gives (153 * 10 + 2) /
  // 5 = 306.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and subtracting 719468 makes 1970-01-01 come out as 0.
  return era * 146097 + doe - 719468;
}

constexpr CivilDate civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // The corrections take out leap days before dividing by 365. Day 1460 of an era is 29 February:
  // 1460 - 1 = 1459 gives year 3, where a plain division would give 4.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

// Day 0 is 31 December 1800.
constexpr std::int64_t epoch_offset = days_from_civil(1800, 12, 31);
static_assert(days_from_civil(9999, 12, 31) - epoch_offset == last_day_number);

// Far beyond any date yet clear of 64-bit overflow in the era arithmetic.
constexpr std::int64_t day_limit = std::int64_t{1} << 50;

}  // namespace

std::int64_t day_number(DateField field) { return field; }

DateField date_field(std::int64_t day) {
  if (day > std::numeric_limits<DateField>::max()) return std::numeric_limits<DateField>::max();
  if (day < std::numeric_limits<DateField>::min()) return std::numeric_limits<DateField>::min();
  return static_cast<DateField>(day);
}

CivilDate civil_of(std::int64_t day) {
  // Out-of-range days saturate here, so year_of, month_of and day_of never overflow in the era
  // arithmetic.
  if (day > day_limit) day = day_limit;
  if (day < -day_limit) day = -day_limit;
  return civil_from_days(day + epoch_offset);
}

std::int64_t day_number_of(std::int64_t year, int month, int day) {
  return days_from_civil(year, month, day) - epoch_offset;
}

std::int64_t year_of(std::int64_t day) { return civil_of(day).year; }
int month_of(std::int64_t day) { return civil_of(day).month; }
int day_of(std::int64_t day) { return civil_of(day).day; }

bool is_leap_year(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(std::int64_t year, int month) {
  static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12, because it indexes the table directly.
  return month == 2 && is_leap_year(year) ? 29 : lengths[month - 1];
}

std::optional<std::int64_t> parse_iso_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto digits = [&](std::size_t from, std::size_t count) -> std::optional<int> {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  auto y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
  if (!y || !m || !d) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{*y}, std::chrono::month(static_cast<unsigned>(*m)),
                                         std::chrono::day(static_cast<unsigned>(*d))};
  // ok() rejects impossible dates such as 2021-02-29. The year test keeps the result at 1 or more,
  // and four digits already cap it at 9999.
  if (!date.ok() || *y < 1801) return std::nullopt;
  return day_number_of(*y, *m, *d);
}

std::string iso_date(std::int64_t day) {
  const CivilDate c = civil_of(day);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(c.year), c.month, c.day);
  return buf;
}

}  // namespace runtime
