#include "outside/runtime/quoted_text.h"

#include <algorithm>
#include <cstdio>

namespace outside {

namespace {

bool continues_a_character(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

}  // namespace

std::string quoted_text(std::string_view text) {
  std::string_view shown = text;
  if (text.size() > quoted_bytes_shown) {
    // Cut before a whole UTF-8 character, never inside one.
    std::size_t end = quoted_bytes_shown;
    while (end > 0 && continues_a_character(text[end])) --end;
    shown = text.substr(0, end);
  }
  std::string out = "'";
  for (const char c : shown) {
    if (is_control_byte(c))
      out += escaped_byte(c);
    else
      out += c;
  }
  out += "'";
  if (shown.size() < text.size()) {
    out.insert(out.size() - 1, "\xe2\x80\xa6");  // an ellipsis
    out += " (" + std::to_string(text.size()) + " bytes)";
  }
  return out;
}

std::string escaped_byte(char c) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
  return escape;
}

std::string shown_text(std::string_view text) {
  const bool plain = text.size() <= 2 * quoted_bytes_shown &&
                     std::none_of(text.begin(), text.end(), [](char c) { return is_control_byte(c); });
  return plain ? std::string(text) : quoted_text(text);
}

}  // namespace outside
