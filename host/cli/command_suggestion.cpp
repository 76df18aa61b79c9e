#include "host/cli/command_suggestion.h"

#include <algorithm>

namespace host {

std::size_t edit_distance(std::string_view a, std::string_view b) {
  // One row of the table at a time: previous[j] is the distance between the
  // first i - 1 characters of a and the first j of b.
  std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  return previous[b.size()];
}

std::optional<std::string> closest_name(std::string_view typed, const std::vector<std::string>& names) {
  if (typed.empty()) return std::nullopt;
  for (const std::string& name : names)
    if (name.starts_with(typed)) return name;
  std::optional<std::string> best;
  std::size_t best_distance = 0;
  for (const std::string& name : names) {
    const std::size_t allowed = std::max<std::size_t>(2, name.size() / 3);
    const std::size_t distance = edit_distance(typed, name);
    if (distance <= allowed && (!best || distance < best_distance)) {
      best = name;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace host
