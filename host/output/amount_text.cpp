#include "host/output/amount_text.h"

#include <charconv>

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

}  // namespace host
