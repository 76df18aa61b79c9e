#include "host/cli/argument_masking.h"

#include <algorithm>

#include "host/store/database_uri.h"

namespace host {

std::vector<std::string> mask_uri_arguments(int argc, char** argv) {
  std::vector<std::string> passwords;
  for (int i = 1; i < argc; ++i) {
    if (!is_postgres_uri(argv[i])) continue;
    for (std::string& password : uri_passwords(argv[i]))
      if (!password.empty()) passwords.push_back(std::move(password));
    mask_password_in_argument(argv[i]);
  }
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

}  // namespace host
