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

// At most `bytes` bytes of `text`, cut before a UTF-8 sequence rather than
// inside one, with "…" when something was cut.
std::string clipped(std::string_view text, std::size_t bytes);

}  // namespace host
