// A text as a message shows it: in single quotes, control bytes as \xNN,
// and no more than its first few dozen bytes, so that a value of megabytes
// gives a message of one short line.  A value cut short shows how long it
// was: 'AAAAAAAA…' (104857600 bytes).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace outside {

// The bytes of a text a message shows before it cuts the text short.
inline constexpr std::size_t quoted_bytes_shown = 32;

std::string quoted_text(std::string_view text);

}  // namespace outside
