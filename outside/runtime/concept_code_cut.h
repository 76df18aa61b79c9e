// The cut a concept code takes on its way into TAB_N, whose CPTO holds 4
// bytes (TAB_N:Cpto is a ztext(5)).  The module's row and the command's
// check of codes that cut to one code both take it from here, so that what
// the check foresees is what the row holds.
#pragma once

#include <string_view>

namespace outside {

// The first 4 bytes of `code`, backed off to the last whole UTF-8 character
// they hold, so that TAB_N never holds half a character: "KÉÉ1" gives "KÉ",
// "LOAN-HOUSE" gives "LOAN".  A code that is not UTF-8 has no characters to
// keep whole and gives its first 4 bytes, as a byte store cuts it.
std::string_view tab_n_concept_code(std::string_view code);

}  // namespace outside
