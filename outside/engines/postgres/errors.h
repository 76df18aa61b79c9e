// What a failed libpq call means and says.  The server rejecting a statement
// (a syntax error, a missing table) is the statement's failure; the session
// or the server failing (the connection lost, the backend terminated, a
// cancel, a deadlock, an I/O error) is the database's, and the caller must
// not take the missing rows for an empty answer.  Every text that goes into
// a message is one line.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <string_view>

namespace outside {

// True when the failure of `result` (null: no result at all) lies with the
// server or the session rather than with the statement.
bool server_failed(PGconn* connection, const PGresult* result);

// True when the connection is gone or going: libpq has closed it, or the
// server ended the session (SQLSTATE class 08, connection exception, or
// 57P, the server shutting down or ending the backend).
bool connection_lost(PGconn* connection, const PGresult* result);
// Why the connection was lost, as the server said when it said (a session
// ended while idle tells it before the failure), else as libpq says.
std::string lost_connection_reason(PGconn* connection, const PGresult* result);

// The failure's message on one line: when the connection was lost, that
// and why; else the server's primary message when it sent one, else
// libpq's message for the connection.
std::string failure_text(PGconn* connection, const PGresult* result);

// The server's message of `result` on one line: the primary message, then
// its detail and hint, joined by "; "; empty when it carries none.
std::string server_message(const PGresult* result);

// A libpq message (PQerrorMessage, PQresultErrorMessage) on one line: the
// labels dropped ("FATAL:  ", "DETAIL:  "), an indented line that goes on
// the sentence above it (it starts in lower case) joined to it by a blank,
// the other lines (the primary message first) joined by "; ", a repeated
// line and the caret under a statement's text left out.
std::string folded_message(std::string_view text);

}  // namespace outside
