#include "outside/engines/settings_snapshot.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "outside/runtime/text_ops.h"

namespace outside {

namespace {

// A look-up key compared with a folded stored key without building the
// folded text: trailing blanks dropped, a-z read as A-Z, bytes compared as
// unsigned (as the engine's binary comparison does).
unsigned char folded(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - ('a' - 'A')) : u;
}

// <0, 0, >0 as the stored key sorts before, equal to or after the look-up key.
int compare(std::string_view stored, std::string_view wanted) {
  const std::size_t n = std::min(stored.size(), wanted.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto a = static_cast<unsigned char>(stored[i]);
    const unsigned char b = folded(wanted[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return stored.size() < wanted.size() ? -1 : stored.size() > wanted.size() ? 1 : 0;
}

}  // namespace

void SettingsSnapshot::add_setting(std::string concept_key, std::string name_key, Value value) {
  settings_.push_back({std::move(concept_key), std::move(name_key), std::move(value), settings_.size()});
}

void SettingsSnapshot::add_switch(std::string name_key, Value value) {
  switches_.push_back({std::move(name_key), {}, std::move(value), switches_.size()});
}

void SettingsSnapshot::seal() {
  for (std::vector<Row>* rows : {&settings_, &switches_})
    std::sort(rows->begin(), rows->end(), [](const Row& a, const Row& b) {
      return std::tie(a.first_key, a.second_key, a.order) < std::tie(b.first_key, b.second_key, b.order);
    });
}

std::optional<std::string> SettingsSnapshot::answer(const std::vector<Row>& rows, std::string_view first,
                                                    std::string_view second) {
  first = runtime::clip(first);
  second = runtime::clip(second);
  // The first row not before the wanted keys is the first-delivered of the
  // equal ones, because equal keys sort by their place in the table.
  const auto found = std::partition_point(rows.begin(), rows.end(), [&](const Row& row) {
    const int c = compare(row.first_key, first);
    return c < 0 || (c == 0 && compare(row.second_key, second) < 0);
  });
  if (found == rows.end() || compare(found->first_key, first) != 0 || compare(found->second_key, second) != 0)
    return std::nullopt;
  if (!found->value.refusal.empty()) throw std::invalid_argument(found->value.refusal);
  return found->value.text;
}

std::optional<std::string> SettingsSnapshot::setting(std::string_view concept_code, std::string_view name) const {
  return answer(settings_, concept_code, name);
}

std::optional<std::string> SettingsSnapshot::switch_value(std::string_view name) const {
  return answer(switches_, name, {});
}

}  // namespace outside
