// Connecting to the payroll database at a postgresql:// URI, for the tarvos
// command and for the C interface alike: libpq reads the user, password,
// host, port, database and sslmode from it and from the PG* environment
// variables.  A failure is one line that shows the URI masked and never a
// password.  What the server says besides its answers goes through
// server_notices.h, never raw on standard error.
#pragma once

#include <libpq-fe.h>

#include <string>

namespace outside {

// The connection (the caller PQfinish-es it); throws std::runtime_error when
// the URI cannot be read or the server refuses or cannot be reached.
PGconn* connect_postgres(const std::string& uri);

}  // namespace outside
