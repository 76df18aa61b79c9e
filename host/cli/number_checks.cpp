#include "host/cli/number_checks.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace host {

namespace {

bool reads_as_real(const std::string& text, double& value) { return CLI::detail::lexical_cast(text, value); }

}  // namespace

CLI::Validator whole_number() {
  return CLI::Validator(
      [](std::string& text) {
        std::int64_t whole = 0;
        double real = 0;
        if (CLI::detail::lexical_cast(text, whole)) return std::string();
        if (!reads_as_real(text, real)) return "'" + text + "' is not a number";
        // Whole but beyond every whole type (or written 3.0): the range check says so.
        if (std::trunc(real) == real) return std::string();
        return "'" + text + "' is not a whole number";
      },
      "");
}

CLI::Validator real_number() {
  return CLI::Validator(
      [](std::string& text) {
        double real = 0;
        return reads_as_real(text, real) ? std::string() : "'" + text + "' is not a number";
      },
      "");
}

CLI::Validator not_negative() {
  return CLI::Validator(
      [](std::string& text) {
        double real = 0;
        return reads_as_real(text, real) && real < 0 ? "'" + text + "' is below 0" : std::string();
      },
      "");
}

}  // namespace host
