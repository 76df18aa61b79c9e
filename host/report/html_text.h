// Text from the payroll on an HTML page: escaped, so that no code, name or
// message can become markup, and clipped, so that no value makes the page
// grow with it.
#pragma once

#include <string>
#include <string_view>

namespace host {

// `text` as a person reads it (outside::readable_text: a C1 control or a
// bidirectional override as the visible text \xe2\x80\xae, never in effect)
// with & < > " ' written as character references: safe between tags and
// inside a quoted attribute value.
std::string html_escaped(std::string_view text);

// The longest word, in characters, that a line never breaks inside.
inline constexpr std::size_t longest_whole_word = 24;

// html_escaped(text) that a narrow line wraps only where the value allows
// it: at its spaces, and after each - / : . , ; _ @ that does not stand
// between two digits (so that an amount, a date or a release stays whole).
// A longer stretch than longest_whole_word without such a place (a code of
// 78 letters) is marked so that it alone may break where the line ends.
std::string html_wrapped(std::string_view text);

// `text` as a quoted CSS string, every ASCII character but a letter, a
// digit and the space written as an escape: safe inside a style element.
std::string css_string(std::string_view text);

// At most `bytes` bytes of `text`, cut before a UTF-8 sequence rather than
// inside one, with "…" when something was cut.
std::string clipped(std::string_view text, std::size_t bytes);

}  // namespace host
