#include "host/output/amount_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace host {

// Fixed notation, as a payroll reads amounts (1000000, not 1e+06), with the
// fewest digits that still read back as the same double; the largest and
// smallest doubles take a few hundred characters.
void append_amount_text(std::string& line, double amount) {
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::fixed);
  line.append(buffer, result.ptr);
}

std::string amount_text(double amount) {
  std::string text;
  append_amount_text(text, amount);
  return text;
}

std::string amount_text(const std::optional<double>& amount) { return amount ? amount_text(*amount) : ""; }

std::string amount_for_people(double amount) {
  if (!std::isfinite(amount)) return amount_text(amount);
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.2f", amount);
  const std::string_view text = digits;
  // A negative amount that rounds to nothing is no amount.
  if (text == "-0.00") return "0.00";
  const std::size_t first = text.front() == '-' ? 1 : 0;
  const std::size_t whole = text.size() - 3 - first;
  std::string out(text.substr(0, first));
  for (std::size_t i = 0; i < whole; ++i) {
    if (i > 0 && (whole - i) % 3 == 0) out += ',';
    out += text[first + i];
  }
  return out + std::string(text.substr(text.size() - 3));
}

}  // namespace host
