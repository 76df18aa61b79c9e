#include "host/store/field_checks.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "outside/runtime/day_numbers.h"
#include "outside/runtime/text_ops.h"

namespace host {

std::string traced_setting_names_sql() {
  std::string list = "(";
  for (const std::string_view name : traced_capital_settings) list += "'" + runtime::upper(name) + "', ";
  return list + "'" + runtime::upper(traced_interest_setting) + "')";
}

std::string date_refusal(std::string_view column, std::string_view text, DateField& field) {
  field = 0;
  if (text.empty()) return {};
  const auto day = runtime::parse_iso_date(text);
  if (!day)
    return std::string(column) + " " + quoted_text(text) +
           " is not a calendar date YYYY-MM-DD from 1801-01-01 to 9999-12-31";
  field = runtime::date_field(*day);
  return {};
}

std::string int32_refusal(std::string_view column, std::int64_t value, std::int32_t& field) {
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return std::string(column) + " " + std::to_string(value) + " is out of the int32 range";
  field = static_cast<std::int32_t>(value);
  return {};
}

std::string int32_refusal(std::string_view column, double value, std::int32_t& field) {
  if (!std::isfinite(value) || value != std::trunc(value)) {
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.17g", value);
    return std::string(column) + " " + shown + " is not a whole number";
  }
  // Compared as doubles, so that no conversion overflows.
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.17g", value);
    return std::string(column) + " " + shown + " is out of the int32 range";
  }
  field = static_cast<std::int32_t>(value);
  return {};
}

}  // namespace host
