/*
 * Compares texts as if trailing spaces were absent; clip returns a view into its argument, so that
 * text must outlive the result.
 */
#include "text_ops.h"

namespace runtime {

namespace {
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

std::string_view clip(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

bool is_blank(std::string_view s) { return clip(s).empty(); }

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

bool same_text(std::string_view a, std::string_view b) { return clip(a) == clip(b); }

// Only s is clipped and folded, so code must come in capitals without trailing spaces: "j "
// matches "J" but not "j".
bool clipped_upper_is(std::string_view s, std::string_view code) {
  std::string_view c = clip(s);
  if (c.size() != code.size()) return false;
  for (std::size_t i = 0; i < c.size(); ++i)
    if (ascii_upper(c[i]) != code[i]) return false;
  return true;
}

}  // namespace runtime
