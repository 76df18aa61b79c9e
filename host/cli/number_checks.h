// Checks of a number option's text that run before CLI11's range check, so
// that a text that is no number at all is called that, not "out of range".
#pragma once

#include <CLI/CLI.hpp>

namespace host {

// A whole number ("abc": not a number; "2.5": not a whole number).
CLI::Validator whole_number();
// A number, whole or not.
CLI::Validator real_number();
// A number that is not below 0 (after real_number()).
CLI::Validator not_negative();

}  // namespace host
