// A password written in a postgresql:// URI is never shown: every message of
// the tarvos command and of the C interface shows the URI masked, and a
// message of libpq with every known password replaced.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace outside {

// The URI with every password in it replaced by ***: the one after the user
// name (postgresql://user:***@host/db) and the values of the password and
// sslpassword parameters (?password=***).  Where an '@', '/' or '?' stands
// unencoded in a password or a parameter, more than the password may be
// masked, never less.
std::string masked_uri(std::string_view uri);

// The passwords masked_uri hides, percent-decoded as libpq reads them.
std::vector<std::string> uri_passwords(std::string_view uri);

// `text` with each of `passwords` replaced by ***.
std::string without_passwords(std::string text, const std::vector<std::string>& passwords);

}  // namespace outside
