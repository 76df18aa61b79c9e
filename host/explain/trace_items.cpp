#include "host/explain/trace_items.h"

namespace host {

namespace {

bool is_payroll_name(std::string_view word) {
  return word.find(':') != std::string_view::npos || word.ends_with('$') || word.ends_with('#');
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<std::string> trace_items(std::string_view record) {
  std::vector<std::string> items;
  std::size_t item_start = 0;
  for (std::size_t at = 0; at < record.size();) {
    const std::size_t end = std::min(record.find(' ', at), record.size());
    if (end > at && is_payroll_name(record.substr(at, end - at)) && at > item_start) {
      const std::string_view item = trimmed(record.substr(item_start, at - item_start));
      if (!item.empty()) items.emplace_back(item);
      item_start = at;
    }
    at = end + 1;
  }
  const std::string_view last = trimmed(record.substr(std::min(item_start, record.size())));
  if (!last.empty()) items.emplace_back(last);
  return items;
}

}  // namespace host
