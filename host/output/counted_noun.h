// A count and the noun it counts, in the plural when the count is not one:
// "1 loan", "2 loans", "0 rows".  Every count a message gives to the officer
// goes through it, so that none reads "1 loans".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// `plural` for a noun whose plural is not the noun and an s ("entry",
// "entries").
std::string counted(std::int64_t count, std::string_view noun, std::string_view plural = {});

}  // namespace host
