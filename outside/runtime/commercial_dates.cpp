/*
 * Adds 30/360 days by turning a day number into a civil date, that into a serial, and the shifted
 * serial back into a clamped day number.
 */
#include "outside/runtime/commercial_dates.h"

#include "outside/runtime/day_numbers.h"

namespace runtime {

namespace {
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}  // namespace

std::int32_t commercial_add_days(std::int64_t start, std::int64_t days) {
  const CivilDate from = civil_of(start);
  const int day = from.day > 30 ? 30 : from.day;
  const std::int64_t serial = from.year * 360 + (from.month - 1) * 30 + (day - 1) + days;

  // Flooring keeps in_year within 0..359 even for a negative serial, so month stays 1..12 for
  // days_in_month.
  const std::int64_t year = floor_div(serial, 360);
  const std::int64_t in_year = serial - year * 360;
  const int month = static_cast<int>(in_year / 30) + 1;
  int to_day = static_cast<int>(in_year % 30) + 1;
  const int length = days_in_month(year, month);
  if (to_day > length) to_day = length;
  return date_field(day_number_of(year, month, to_day));
}

}  // namespace runtime
