/*
 * Explains in words why a text, a real or a list of deductions is unacceptable. The two
 * single-value checks report one reason, while the deduction check gathers one for each bad row;
 * empty text means no objection.
 */
#include "outside/runtime/value_checks.h"

#include <cmath>

#include "outside/runtime/quoted_text.h"

namespace outside {

std::string control_byte_refusal(std::string_view column, std::string_view text) {
  for (const char c : text)
    if (is_control_byte(c))
      return std::string(column) + " " + quoted_text(text) + " holds the control character " + escaped_byte(c);
  return {};
}

std::string real_refusal(std::string_view column, double value) {
  if (std::isfinite(value)) return {};
  return std::string(column) + " is not a finite number";
}

std::string non_finite_deductions(const std::vector<TAB_NEntry>& rows) {
  std::string reasons;
  for (const TAB_NEntry& row : rows) {
    if (std::isfinite(row.Valor)) continue;
    // NaN is tested first because it compares false with 0 and would otherwise be called minus
    // infinite.
    const char* shown = std::isnan(row.Valor) ? "NaN" : row.Valor > 0 ? "infinite" : "minus infinite";
    if (!reasons.empty()) reasons += "; ";
    reasons +=
        "the deduction of the concept " + quoted_text(row.Cpto.view()) + " is " + shown + ", not a finite amount";
  }
  return reasons;
}

}  // namespace outside
