#include "host/report/html_text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "outside/runtime/quoted_text.h"

namespace host {

namespace {

void append_escaped(std::string& out, char c) {
  switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: out += c;
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_separator(char c) {
  switch (c) {
    case '-':
    case '/':
    case ':':
    case '.':
    case ',':
    case ';':
    case '_':
    case '@': return true;
    default: return false;
  }
}
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }
// A character at which a browser may break a line of its own accord
// (UAX #14: a hyphen, a slash, a closing bracket, a mark that ends a
// clause), which html_wrapped keeps inside a piece only between digits.
bool breaks_of_itself(char c) {
  switch (c) {
    case '-':
    case '/':
    case '?':
    case '!':
    case '+':
    case '%':
    case '|':
    case ')':
    case ']':
    case '}': return true;
    default: return false;
  }
}

// A stretch of `text` that no break divides, and whether a break may follow it.
struct Piece {
  std::string_view text;
  bool wbr_after = false;
};

std::vector<Piece> unbroken_pieces(std::string_view text) {
  std::vector<Piece> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // No break before a value's last character, after a sign that begins
    // a word, before a space or between two digits.
    const bool inside = i > 0 && i + 1 < text.size() && !is_space(text[i - 1]) && !is_space(text[i + 1]);
    const bool separator = is_separator(c) && inside && !(is_digit(text[i - 1]) && is_digit(text[i + 1]));
    if (!separator && !is_space(c)) continue;
    pieces.push_back({text.substr(start, i + 1 - start), separator});
    start = i + 1;
  }
  if (start < text.size()) pieces.push_back({text.substr(start), false});
  return pieces;
}

std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += outside::continues_a_character(c) ? 0 : 1;
  return n;
}

}  // namespace

std::string html_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : outside::readable_text(text)) append_escaped(out, c);
  return out;
}

std::string html_wrapped(std::string_view text) {
  const std::string readable = outside::readable_text(text);
  std::string out;
  out.reserve(readable.size());
  for (const Piece& piece : unbroken_pieces(readable)) {
    std::string_view word = piece.text;
    const bool spaced = is_space(word.back());
    if (spaced) word.remove_suffix(1);
    // A piece is kept on one line where the browser would break it of its
    // own accord; one longer than a line is let break anywhere.
    const bool long_word = characters(word) > longest_whole_word;
    const bool kept_whole =
        !long_word && word.size() > 1 && std::any_of(word.begin(), word.end() - 1, breaks_of_itself);
    if (long_word || kept_whole) out += long_word ? "<span class=\"long\">" : "<span class=\"whole\">";
    for (const char c : word) append_escaped(out, c);
    if (long_word || kept_whole) out += "</span>";
    if (spaced) out += piece.text.back();
    if (piece.wbr_after) out += "<wbr>";
  }
  return out;
}

std::string css_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : outside::readable_text(text)) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80 || c == ' ' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c)) {
      out += c;
      continue;
    }
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\%x ", u);
    out += escape;
  }
  return out + "\"";
}

std::string clipped(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return std::string(text);
  std::size_t end = bytes;
  while (end > 0 && outside::continues_a_character(text[end])) --end;
  return std::string(text.substr(0, end)) + "\u2026";
}

}  // namespace host
