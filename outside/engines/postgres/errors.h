// What a failed libpq call means and says.  The server rejecting a statement
// (a syntax error, a missing table) is the statement's failure; the session
// or the server failing (the connection lost, the backend terminated, a
// cancel, a deadlock, an I/O error) is the database's, and the caller must
// not take the missing rows for an empty answer.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <string_view>

namespace outside {

// True when the failure of `result` (null: no result at all) lies with the
// server or the session rather than with the statement.
bool server_failed(PGconn* connection, const PGresult* result);

// The failure's message on one line: the server's primary message when it
// sent one, else libpq's message for the connection.
std::string failure_text(PGconn* connection, const PGresult* result);

// `text` on one line: each line trimmed, joined by blanks.
std::string one_line(std::string_view text);

}  // namespace outside
