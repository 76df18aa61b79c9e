// A database argument that is a PostgreSQL URI
// (postgresql://user:password@host:port/dbname?sslmode=...; which engine an
// argument names: outside/engines/database_argument.h).  A password written
// in a URI is never shown: every message shows the URI masked.
#pragma once

#include <string>
#include <string_view>

#include "outside/engines/postgres/uri_masking.h"

namespace host {

// The URI masked, and its passwords (outside/engines/postgres/uri_masking.h,
// the masking of the C interface's messages too).
using outside::looks_like_connection_string;
using outside::masked_uri;
using outside::uri_passwords;

// A value the user gave as a message quotes it (outside::quoted_text), any
// connection string in it masked first: cut short, a URI's password would
// show its first bytes and escape every later masking of the whole.
std::string quoted_argument(std::string_view text);

// Overwrites a command-line argument holding a URI with its masked form, so
// that the process's command line (ps, /proc) no longer shows the password.
// The argument keeps its length: a shorter masked form is padded with NULs,
// a longer one cut.
void mask_password_in_argument(char* argument);

}  // namespace host
