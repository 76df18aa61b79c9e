// Checks of a number option's text that run before CLI11's conversion and
// range check.  A number is written in plain decimal: an optional sign,
// digits and for an amount a decimal point, nothing before or after.  CLI11
// alone would read 0x10 as 16, 1e3 as 1000, nan and inf as amounts and " 5"
// as 5; here they are refused, and a text that is no number at all is called
// that, not "out of range".  A message shows the value as every message does.
#pragma once

#include <CLI/CLI.hpp>

namespace host {

// A whole number ("abc", "0x10": not a number; "2.5": not a whole number),
// given on in decimal digits alone: 010 is ten.  A transform().
CLI::Validator whole_number();
// A number, whole or not ("nan", "1e3": not a number).
CLI::Validator real_number();
// A number that is not below 0 (after whole_number() or real_number()).
CLI::Validator not_negative();
// A whole number that is not below 0 and fits 64 bits (after not_negative()):
// CLI11 would take 99999999999999999999 as some other number.
CLI::Validator within_64_bits();

}  // namespace host
