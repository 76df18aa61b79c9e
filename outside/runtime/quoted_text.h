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

// The control bytes: 0x00 to 0x1F (TAB among them) and 0x7F.  Bytes from
// 0x80 up are text.
inline bool is_control_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// A control byte as a message shows it: \xNN.
std::string escaped_byte(char c);

// A name or a code as a message shows it: as it stands when it is short and
// holds no control byte, else as quoted_text() shows it.
std::string shown_text(std::string_view text);

}  // namespace outside
