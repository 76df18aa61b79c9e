#include "outside/runtime/text_ops.h"

#include <cstdint>
#include <cstring>

namespace runtime {

namespace {
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

std::string_view clip(std::string_view s) {
  // A trace line is a 1500-character record mostly of blanks, clipped for
  // every line appended: the blanks are skipped eight at a time first.
  constexpr std::uint64_t eight_blanks = 0x2020202020202020;
  std::size_t n = s.size();
  for (std::uint64_t word; n >= sizeof word; n -= sizeof word) {
    std::memcpy(&word, s.data() + n - sizeof word, sizeof word);
    if (word != eight_blanks) break;
  }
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

bool clipped_upper_is(std::string_view s, std::string_view code) {
  std::string_view c = clip(s);
  if (c.size() != code.size()) return false;
  for (std::size_t i = 0; i < c.size(); ++i)
    if (ascii_upper(c[i]) != code[i]) return false;
  return true;
}

}  // namespace runtime
