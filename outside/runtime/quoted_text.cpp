/*
 * Turns arbitrary bytes into text a message can show. One decoder, utf8_character, settles what a
 * character is; the validity check and the escaping loop step through a text by the lengths it
 * returns, 0 marking a stray byte. The two escaping functions share that loop and differ only in
 * the predicate they pass, and quoted_text and shown_text build on the result.
 */
#include "outside/runtime/quoted_text.h"

#include <cstdio>

namespace outside {

namespace {

// The length of the UTF-8 character `text` begins with, with its code point;
// 0 when it begins with no whole, shortest-form character.
std::size_t utf8_character(std::string_view text, char32_t& code_point) {
  // `text` must not be empty; each caller checks that first.
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  if ((lead & 0xe0) == 0xc0) {
    length = 2, least = 0x80, code_point = lead & 0x1f;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3, least = 0x800, code_point = lead & 0x0f;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4, least = 0x10000, code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!continues_a_character(text[i])) return 0;
    // Each continuation byte adds six bits: C3 89 gives 3, then 3 * 64 + 9 = 0xC9, É.
    code_point = (code_point << 6) | (static_cast<unsigned char>(text[i]) & 0x3f);
  }
  const bool surrogate = code_point >= 0xd800 && code_point <= 0xdfff;
  // C0 80 decodes to 0, below the 0x80 a two-byte form starts at, so it is refused as overlong.
  return code_point < least || code_point > 0x10ffff || surrogate ? 0 : length;
}

bool hides_or_reorders(char32_t code_point) {
  return (code_point >= 0x80 && code_point <= 0x9f) || (code_point >= 0x202a && code_point <= 0x202e) ||
         (code_point >= 0x2066 && code_point <= 0x2069);
}

}  // namespace

std::string quoted_text(std::string_view text) {
  std::string_view shown = text;
  if (text.size() > quoted_bytes_shown) {
    // Cut before a whole UTF-8 character, never inside one.
    std::size_t end = quoted_bytes_shown;
    while (end > 0 && continues_a_character(text[end])) --end;
    // If bytes 1 to 32 all continue a character, end reaches 0 and the quotes hold the ellipsis
    // alone.
    shown = text.substr(0, end);
  }
  std::string out = "'" + readable_text(shown) + "'";
  if (shown.size() < text.size()) {
    out.insert(out.size() - 1, "\xe2\x80\xa6");  // an ellipsis
    out += " (" + std::to_string(text.size()) + " bytes)";
  }
  return out;
}

std::string escaped_byte(char c) {
  char escape[8];
  // Without the unsigned cast a byte from 0x80 up could sign-extend and print as ffffff80.
  std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
  return escape;
}

namespace {

// `text` with each byte that is no part of a UTF-8 character as \xNN, and
// the bytes of each character `escaped(code_point, character)` picks.
template <typename Escaped>
std::string with_bytes_escaped(std::string_view text, Escaped escaped) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t code_point = 0;
    std::size_t length = utf8_character(text, code_point);
    const bool stray = length == 0;
    // A stray byte is consumed alone, so the loop advances and a character right after it is still
    // recognized.
    if (stray) length = 1;
    if (stray || escaped(code_point, text.substr(0, length))) {
      for (std::size_t i = 0; i < length; ++i) out += escaped_byte(text[i]);
    } else {
      out += text.substr(0, length);
    }
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace

std::string readable_text(std::string_view text) {
  return with_bytes_escaped(text, [](char32_t code_point, std::string_view character) {
    return hides_or_reorders(code_point) || (character.size() == 1 && is_control_byte(character[0]));
  });
}

std::string stray_bytes_escaped(std::string_view text) {
  return with_bytes_escaped(text, [](char32_t, std::string_view) { return false; });
}

std::size_t utf8_character_length(std::string_view text) {
  char32_t code_point = 0;
  return text.empty() ? 0 : utf8_character(text, code_point);
}

bool is_utf8(std::string_view text) {
  while (!text.empty()) {
    char32_t code_point = 0;
    const std::size_t length = utf8_character(text, code_point);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::string shown_text(std::string_view text) {
  // Up to 64 bytes stand unquoted, so a plain 40-byte name shows whole though quoted_text would
  // cut it at 32. The size test comes first and spares a huge text the full escaping.
  const bool plain = text.size() <= 2 * quoted_bytes_shown && readable_text(text) == text;
  return plain ? std::string(text) : quoted_text(text);
}

}  // namespace outside
