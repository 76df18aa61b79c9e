// The payroll database argument: a SQLite file path, or a PostgreSQL URI
// (postgresql://user:password@host:port/dbname?sslmode=...).  A password
// written in a URI is never shown: every message shows the URI masked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// True for a postgresql:// or postgres:// URI (the prefixes libpq reads).
bool is_postgres_uri(std::string_view database);

// The URI with every password in it replaced by ***: the one after the user
// name (postgresql://user:***@host/db) and the values of the password and
// sslpassword parameters (?password=***).  Where an '@', '/' or '?' stands
// unencoded in a password or a parameter, more than the password may be
// masked, never less.
std::string masked_uri(std::string_view uri);

// The passwords masked_uri hides, percent-decoded as libpq reads them.
std::vector<std::string> uri_passwords(std::string_view uri);

// Overwrites a command-line argument holding a URI with its masked form, so
// that the process's command line (ps, /proc) no longer shows the password.
// The argument keeps its length: a shorter masked form is padded with NULs,
// a longer one cut.
void mask_password_in_argument(char* argument);

}  // namespace host
