#include "outside/runtime/quoted_text.h"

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
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  out += "'";
  if (shown.size() < text.size()) {
    out.insert(out.size() - 1, "\xe2\x80\xa6");  // an ellipsis
    out += " (" + std::to_string(text.size()) + " bytes)";
  }
  return out;
}

}  // namespace outside
