// The payroll database argument: a SQLite file path, or a PostgreSQL URI
// (postgresql://user:password@host:port/dbname?sslmode=...).  A password
// written in a URI is never shown: every message shows the URI masked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "outside/engines/postgres/uri_masking.h"

namespace host {

// True for a postgresql:// or postgres:// URI (the prefixes libpq reads).
bool is_postgres_uri(std::string_view database);

// The URI masked, and its passwords (outside/engines/postgres/uri_masking.h,
// the masking of the C interface's messages too).
using outside::masked_uri;
using outside::uri_passwords;

// Overwrites a command-line argument holding a URI with its masked form, so
// that the process's command line (ps, /proc) no longer shows the password.
// The argument keeps its length: a shorter masked form is padded with NULs,
// a longer one cut.
void mask_password_in_argument(char* argument);

}  // namespace host
