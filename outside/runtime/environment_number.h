// A whole number given in an environment variable, for the few waits and
// budgets that a test sets shorter or smaller: the digits alone, from 0 up to
// `most`; unset, empty or anything else leaves `fallback`.
#pragma once

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace outside {

template <typename Number>
Number environment_number(const char* name, Number fallback, Number most = std::numeric_limits<Number>::max()) {
  const char* set = std::getenv(name);
  if (set == nullptr) return fallback;
  const std::string_view text(set);
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  const bool whole = !text.empty() && error == std::errc{} && end == text.data() + text.size();
  return whole && value >= 0 && value <= most ? value : fallback;
}

}  // namespace outside
