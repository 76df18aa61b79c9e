#include "host/cli/number_checks.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "host/store/database_uri.h"

namespace host {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digits at the front of `text`, taken off it; how many there were.
std::size_t take_digits(std::string_view& text) {
  std::size_t count = 0;
  while (count < text.size() && is_digit(text[count])) ++count;
  text.remove_prefix(count);
  return count;
}

struct DecimalForm {
  bool decimal = false;  // [+-] digits [. digits], or [+-] . digits
  bool whole = false;    // no decimal point
};

DecimalForm decimal_form(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  const std::size_t whole_digits = take_digits(text);
  if (text.empty()) return {whole_digits > 0, true};
  if (text.front() != '.') return {};
  text.remove_prefix(1);
  const std::size_t fraction_digits = take_digits(text);
  return {text.empty() && whole_digits + fraction_digits > 0, false};
}

std::string refused(const std::string& text, const std::string& why) { return quoted_argument(text) + " " + why; }

}  // namespace

CLI::Validator whole_number() {
  return CLI::Validator(
      [](std::string& text) {
        const DecimalForm form = decimal_form(text);
        if (!form.decimal) return refused(text, "is not a number");
        if (!form.whole) return refused(text, "is not a whole number");
        // CLI11 reads 010 as octal 8: the digits go to it without the zeros
        // in front, and without a plus sign.
        const std::size_t sign = text.starts_with('-') ? 1 : 0;
        std::size_t digits = text.find_first_not_of("+-");
        while (digits + 1 < text.size() && text[digits] == '0') ++digits;
        text.erase(sign, digits - sign);
        return std::string();
      },
      "");
}

CLI::Validator real_number() {
  return CLI::Validator(
      [](std::string& text) {
        if (!decimal_form(text).decimal) return refused(text, "is not a number");
        // Hundreds of digits read as an infinite amount.
        return std::isfinite(std::strtod(text.c_str(), nullptr)) ? std::string()
                                                                 : refused(text, "is beyond every amount");
      },
      "");
}

CLI::Validator not_negative() {
  return CLI::Validator(
      [](std::string& text) {
        // After the form is checked a minus sign is a sign; -0 and -0.0 are 0.
        const bool below = text.starts_with('-') && text.find_first_of("123456789") != std::string::npos;
        return below ? refused(text, "is below 0") : std::string();
      },
      "");
}

CLI::Validator within_64_bits() {
  return CLI::Validator(
      [](std::string& text) {
        std::uint64_t value = 0;
        const char* digits = text.c_str() + (text.starts_with('+') || text.starts_with('-'));
        const bool beyond =
            std::from_chars(digits, text.c_str() + text.size(), value).ec == std::errc::result_out_of_range;
        return beyond ? refused(text, "is beyond " + std::to_string(std::numeric_limits<std::uint64_t>::max()))
                      : std::string();
      },
      "");
}

}  // namespace host
