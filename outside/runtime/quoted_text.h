// A text as a message shows it: in single quotes, its hidden characters
// (below) as \xNN, and no more than its first few dozen bytes, so that a value of megabytes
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

// A text as a person reads it, on a terminal, in a listing or on a page:
// each byte of a hidden character as \xNN, every other byte as it is.  The
// hidden characters are those that can hide or reorder what is read: the
// control bytes, the C1 controls U+0080 to U+009F (C2 80 to C2 9F), the
// bidirectional embeddings and overrides U+202A to U+202E and isolates
// U+2066 to U+2069, and every byte that is not part of a UTF-8 character (a
// lone 0x9B is a control to some terminals, and K\xC9 and K\xE9 must not
// both read K\uFFFD).  The text itself is never refused nor changed: only
// what is shown of it.
std::string readable_text(std::string_view text);

// Every byte of `text` that is not part of a UTF-8 character as \xNN, the
// rest as it is: how a text that is not UTF-8 is kept where only UTF-8 can
// be (a key of a JSON object), distinct from the same text with other bytes.
// A UTF-8 text comes back as it is.
std::string stray_bytes_escaped(std::string_view text);

// Whether `text` is a sequence of whole, shortest-form UTF-8 characters.
bool is_utf8(std::string_view text);

// Whether byte `c` continues a UTF-8 character (10xxxxxx) rather than
// beginning one: a cut before it would split the character.
inline bool continues_a_character(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

// The length of the whole, shortest-form UTF-8 character `text` begins with
// (1 for ASCII), the code points of RFC 3629 alone; 0 when it begins with none.
std::size_t utf8_character_length(std::string_view text);

// A name or a code as a message shows it: as it stands when it is short and
// holds no hidden character, else as quoted_text() shows it.
std::string shown_text(std::string_view text);

}  // namespace outside
