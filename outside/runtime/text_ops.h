// Text handling of the application runtime: the blank-padded comparisons of
// the payroll dictionary, clipping and upper-casing.  Upper-casing maps the
// ASCII letters a-z only; every other byte stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// The text without its trailing blanks.
std::string_view clip(std::string_view s);

// A text is blank when it is empty or holds only blanks.
bool is_blank(std::string_view s);

// The text with a-z mapped to A-Z.
std::string upper(std::string_view s);

// Equality with trailing blanks insignificant: "S " equals "S".
bool same_text(std::string_view a, std::string_view b);

// The text, clipped and upper-cased, equals `code` (given in capitals).
bool clipped_upper_is(std::string_view s, std::string_view code);

}  // namespace runtime
