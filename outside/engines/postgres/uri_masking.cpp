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

// Where the passwords of a URI lie.  The password after the user name ends
// at the user information's '@': the last '@' before the first '/' that
// follows an '@', so that an '@' or '/' written unencoded inside the password
// is still masked with it.  A password parameter is found wherever a '?' or
// '&' starts one, its name percent-decoded as libpq decodes it.
std::vector<Range> password_ranges(std::string_view uri) {
  std::vector<Range> ranges;
  const std::size_t start = postgres_uri_prefix_length(uri);
  if (start == 0) return ranges;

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
    if (name == "password" || name == "sslpassword") ranges.emplace_back(equals + 1, end);
  }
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
