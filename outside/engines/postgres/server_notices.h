// What a PostgreSQL server says besides its answers: a NOTICE or WARNING
// that a trigger or a function raises, and the FATAL message of a session it
// ends while the connection is idle.  libpq would print each raw on standard
// error; here a notice is shown once, in the command's words, through the
// process's notice sink, and the message of a session's end is kept with
// the connection for the failure that follows it.
#pragma once

#include <libpq-fe.h>

#include <string>

namespace outside {

// Takes over the notices of `connection` for its whole life (the state goes
// with PQfinish).  Every connection the stand-ins open gets it.
void watch_server_notices(PGconn* connection);

// Why the server ended the session of `connection`, as it said: empty when it
// said nothing of it (or the connection is not watched).
std::string session_end_reason(PGconn* connection);
// Keeps `reason` as why the session ended, unless a reason is kept already.
void keep_session_end_reason(PGconn* connection, const std::string& reason);

// Where a notice goes, one line without its "tarvos: " prefix, once for each
// distinct text and at most max_notices_shown of them in a process.  The
// default writes "tarvos: LINE" on standard error; a host that draws on
// standard error itself puts its own sink (any thread may call it).
using NoticeSink = void (*)(const std::string& line);
void send_server_notices_to(NoticeSink sink);
inline constexpr int max_notices_shown = 10;

}  // namespace outside
