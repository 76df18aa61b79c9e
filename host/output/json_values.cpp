/*
 * Makes JSON values of texts and amounts; a default-constructed ordered_json is null, which stands
 * for absent values and non-finite amounts.
 */
#include "host/output/json_values.h"

#include <cmath>

#include "outside/runtime/quoted_text.h"

namespace host {

nlohmann::ordered_json json_text(std::string_view text) { return outside::stray_bytes_escaped(text); }

nlohmann::ordered_json json_text_or_null(const std::optional<std::string>& text) {
  return text ? json_text(std::string_view(*text)) : nlohmann::ordered_json();
}

nlohmann::ordered_json json_amount(double amount) {
  return std::isfinite(amount) ? nlohmann::ordered_json(amount) : nlohmann::ordered_json();
}

nlohmann::ordered_json json_amount(const std::optional<double>& amount) {
  return amount ? json_amount(*amount) : nlohmann::ordered_json();
}

// dump() without an indent adds no line breaks and escapes those inside strings.
std::string json_line(const nlohmann::ordered_json& value) { return value.dump() + "\n"; }

}  // namespace host
