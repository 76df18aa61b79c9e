// A password written in a postgresql:// URI is never shown: every message of
// the tarvos command and of the C interface shows the URI masked, and a
// message of libpq with every known password replaced.  What looks like a
// connection string is masked alike wherever it stands in a text: a URI
// whose scheme is written in any case (POSTGRESQL://, which libpq does not
// read but which holds a password all the same) and a keyword/value string
// (host=h password=secret).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace outside {

// The URI, or any text, with every password of a connection string in it
// replaced by ***: the one after a URI's user name
// (postgresql://user:***@host/db), the values of its password and
// sslpassword parameters (?password=***), and the values of the password and
// sslpassword keywords (password=***), parameters and keywords in any case.  Where an '@', '/' or '?' stands
// unencoded in a password or a parameter, more than the password may be
// masked, never less.
std::string masked_uri(std::string_view uri);

// The passwords masked_uri hides, percent-decoded as libpq reads them.
std::vector<std::string> uri_passwords(std::string_view uri);

// Whether `text` holds a connection string: a URI of either scheme in any
// case, or a password keyword with its '='.  Such a text is never a file's
// path or a code, and is shown only masked.
bool looks_like_connection_string(std::string_view text);

// The same passwords as `text` writes them (percent-encoded in a URI), as a
// message that quotes the text whole shows them.
std::vector<std::string> written_passwords(std::string_view text);

// `text` with each of `passwords` replaced by ***.
std::string without_passwords(std::string text, const std::vector<std::string>& passwords);

}  // namespace outside
