// Day numbers: a date as a whole count of days, consecutive across months and
// years of the Gregorian calendar.  Day 1 is 1 January 1801, so every date
// the payroll keeps (1801-01-01 to 9999-12-31) has a day number above 0, and
// 0 or less means "no date".
//
// Day numbers are carried as 64-bit integers: sums such as a last interest
// date plus a huge interest period leave the four-digit years far behind, and
// the calendar is simply extended (proleptic Gregorian) instead of wrapping.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "outside/records/field_kinds.h"

namespace runtime {

struct CivilDate {
  std::int64_t year;
  int month;  // 1..12
  int day;    // 1..31
};

inline constexpr std::int64_t first_day_number = 1;       // 1801-01-01
inline constexpr std::int64_t last_day_number = 2994623;  // 9999-12-31

// A date field converts to its day number and back; a day number that does
// not fit a date field is clamped to the field's range.
std::int64_t day_number(DateField field);
DateField date_field(std::int64_t day);

CivilDate civil_of(std::int64_t day);
std::int64_t day_number_of(std::int64_t year, int month, int day);
std::int64_t year_of(std::int64_t day);
int month_of(std::int64_t day);
int day_of(std::int64_t day);

bool is_leap_year(std::int64_t year);
int days_in_month(std::int64_t year, int month);

// "YYYY-MM-DD" of a calendar date from 1801-01-01 to 9999-12-31; anything
// else yields nothing.
std::optional<std::int64_t> parse_iso_date(std::string_view text);
// The ISO text of a day number (four-digit years at least).
std::string iso_date(std::int64_t day);

}  // namespace runtime
