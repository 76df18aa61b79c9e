#include "host/output/amount_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "outside/runtime/significant_digits.h"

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

namespace {

// Adds one to a text of decimal digits ("" reads as 0).
void add_one(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

}  // namespace

// The amount is first written as a decimal of 15 significant digits, as the
// runtime's rounding to a whole amount does (outside/runtime/decimal_rounding.h),
// and that decimal rounded to the cent, halves away from zero: so 2.675 (the
// double just below it) shows 2.68 and 680.4000000000001 shows 680.40.
std::string amount_for_people(double amount) {
  if (!std::isfinite(amount)) return amount_text(amount);
  std::string cents;  // the amount in cents, its digits only; empty for none
  bool negative = false;
  if (amount != 0) {
    const runtime::SignificantDigits d = runtime::significant_digits15(amount);
    negative = d.negative;
    const int kept = d.exponent + 3;  // the digits down to the cent
    if (kept >= 0) {
      cents.assign(d.digits, static_cast<std::size_t>(std::min(kept, 15)));
      if (kept > 15) cents.append(static_cast<std::size_t>(kept - 15), '0');
      if (kept < 15 && d.digits[kept] >= '5') add_one(cents);
    }
  }
  // A negative amount that rounds to nothing is no amount.
  std::string out = negative && !cents.empty() ? "-" : "";
  if (cents.size() < 3) cents.insert(0, 3 - cents.size(), '0');
  const std::size_t whole = cents.size() - 2;
  for (std::size_t i = 0; i < whole; ++i) {
    if (i > 0 && (whole - i) % 3 == 0) out += ',';
    out += cents[i];
  }
  return out + '.' + cents.substr(whole);
}

std::string amount_for_people(const std::optional<double>& amount) { return amount ? amount_for_people(*amount) : ""; }

}  // namespace host
