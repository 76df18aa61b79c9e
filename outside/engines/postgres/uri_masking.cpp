#include "outside/engines/postgres/uri_masking.h"

#include <algorithm>
#include <utility>

#include "outside/engines/database_argument.h"

namespace outside {

namespace {

using Range = std::pair<std::size_t, std::size_t>;  // [begin, end) within the URI

std::string percent_decoded(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Whether `text` is `lower` written in any case.
bool same_letters(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((text[i] >= 'A' && text[i] <= 'Z' ? text[i] - 'A' + 'a' : text[i]) != lower[i]) return false;
  return true;
}

// Where the URIs of `text` begin: at each scheme postgresql:// or
// postgres://, in any case (libpq reads only the lower case, but one written
// otherwise holds a password all the same), with the length of the scheme.
std::vector<Range> uri_schemes(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  std::vector<Range> schemes;
  for (std::string_view prefix : postgres_uri_prefixes)
    for (std::size_t at = lower.find(prefix); at != std::string::npos; at = lower.find(prefix, at + 1))
      schemes.emplace_back(at, at + prefix.size());
  return schemes;
}

// The passwords of the URI whose scheme ends at `start`: it runs to the end
// of the text, so that more than the password may be masked, never less.
// The password after the user name ends at the user information's '@': the
// last '@' before the first '/' that follows an '@', so that an '@' or '/'
// written unencoded inside the password is still masked with it.  A
// password parameter is found wherever a '?' or '&' starts one, its name
// percent-decoded as libpq decodes it and written in any case (libpq reads
// only the lower case, but PASSWORD=secret holds a password all the same).
void uri_password_ranges(std::string_view uri, std::size_t start, std::vector<Range>& ranges) {
  const std::size_t first_at = uri.find('@', start);
  if (first_at != std::string_view::npos) {
    const std::size_t slash = std::min(uri.find('/', first_at), uri.size());
    const std::size_t at = uri.rfind('@', slash - 1);
    const std::size_t colon = uri.find(':', start);
    if (colon < at) ranges.emplace_back(colon + 1, at);
  }
  for (std::size_t i = start; i < uri.size(); ++i) {
    if (uri[i] != '?' && uri[i] != '&') continue;
    const std::size_t end = std::min(uri.find('&', i + 1), uri.size());
    const std::size_t equals = uri.find('=', i + 1);
    if (equals >= end) continue;
    const std::string name = percent_decoded(uri.substr(i + 1, equals - i - 1));
    if (same_letters(name, "password") || same_letters(name, "sslpassword")) ranges.emplace_back(equals + 1, end);
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The values of the password and sslpassword keywords of a keyword/value
// connection string (host=h password=secret, libpq's other form), in any
// case: each keyword begins the text or follows a blank, blanks may stand
// around its '='; a value in single quotes runs to the quote that closes
// it (a backslash escapes the next character), any other to the next blank.
// Whether a password keyword was found at all, even with no value.
bool keyword_password_ranges(std::string_view text, std::vector<Range>& ranges) {
  bool found = false;
  for (std::size_t word = 0; word < text.size(); ++word) {
    if (word > 0 && !is_blank(text[word - 1])) continue;
    std::size_t at = word;
    while (at < text.size() && ((text[at] >= 'a' && text[at] <= 'z') || (text[at] >= 'A' && text[at] <= 'Z'))) ++at;
    const std::string_view keyword = text.substr(word, at - word);
    if (!same_letters(keyword, "password") && !same_letters(keyword, "sslpassword")) continue;
    while (at < text.size() && is_blank(text[at])) ++at;
    if (at == text.size() || text[at] != '=') continue;
    found = true;
    for (++at; at < text.size() && is_blank(text[at]);) ++at;
    const bool quoted = at < text.size() && text[at] == '\'';
    const std::size_t begin = quoted ? at + 1 : at;
    std::size_t end = begin;
    while (end < text.size() && (quoted ? text[end] != '\'' : !is_blank(text[end]))) end += text[end] == '\\' ? 2 : 1;
    end = std::min(end, text.size());
    if (end > begin) ranges.emplace_back(begin, end);
  }
  return found;
}

// Where the passwords of the connection strings in `text` lie.
std::vector<Range> password_ranges(std::string_view text) {
  std::vector<Range> ranges;
  for (const auto& [scheme, start] : uri_schemes(text)) uri_password_ranges(text, start, ranges);
  keyword_password_ranges(text, ranges);
  std::sort(ranges.begin(), ranges.end());
  return ranges;
}

}  // namespace

std::string masked_uri(std::string_view uri) {
  std::string out;
  std::size_t shown_up_to = 0;
  for (const auto& [begin, end] : password_ranges(uri)) {
    if (end <= shown_up_to) continue;  // inside a range already masked
    if (begin >= shown_up_to) {
      out += uri.substr(shown_up_to, begin - shown_up_to);
      out += "***";
    }
    shown_up_to = end;
  }
  out += uri.substr(shown_up_to);
  return out;
}

std::vector<std::string> uri_passwords(std::string_view uri) {
  std::vector<std::string> passwords;
  for (const auto& [begin, end] : password_ranges(uri))
    passwords.push_back(percent_decoded(uri.substr(begin, end - begin)));
  return passwords;
}

std::vector<std::string> written_passwords(std::string_view text) {
  std::vector<std::string> passwords;
  for (const auto& [begin, end] : password_ranges(text)) passwords.emplace_back(text.substr(begin, end - begin));
  return passwords;
}

bool looks_like_connection_string(std::string_view text) {
  std::vector<Range> ranges;
  return !uri_schemes(text).empty() || keyword_password_ranges(text, ranges);
}

std::string without_passwords(std::string text, const std::vector<std::string>& passwords) {
  // The longest first, so that a password holding another is masked whole.
  std::vector<std::string> longest_first = passwords;
  std::sort(longest_first.begin(), longest_first.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& password : longest_first) {
    if (password.empty()) continue;
    for (std::size_t at = text.find(password); at != std::string::npos; at = text.find(password, at + 3))
      text.replace(at, password.size(), "***");
  }
  return text;
}

}  // namespace outside
