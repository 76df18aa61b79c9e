// Commercial (30/360) date arithmetic: every month counts 30 days and every
// year 360.  A start day above 30 counts as the 30th; the date is taken as
// the serial year*360 + (month-1)*30 + (day-1), the days are added, and the
// serial goes back to year, month and day, a day beyond the month's length
// becoming the month's last day.  So 15.01.2021 + 30 is 15.02.2021,
// 31.01.2021 + 30 is 28.02.2021 and 28.02.2021 + 30 is 28.03.2021.
#pragma once

#include <cstdint>

namespace runtime {

// The day number `days` commercial days after `start` (before it when
// negative), clamped to the int32 range of a day number.
std::int32_t commercial_add_days(std::int64_t start, std::int64_t days);

}  // namespace runtime
