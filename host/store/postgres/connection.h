// An owned PostgreSQL connection opened from a URI, and running a script on
// it with errors turned into exceptions.  Every message shows the URI with
// its password masked, and never a password.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>

namespace host {

struct PostgresCloser {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
using PostgresConnection = std::unique_ptr<PGconn, PostgresCloser>;

// Opens a connection to the payroll database at a postgresql:// URI; libpq
// reads the user, password, host, port, database and sslmode from it and
// from the PG* environment variables.  Throws std::runtime_error with one
// line that shows the URI masked, and std::invalid_argument for a text that
// is not such a URI.
PostgresConnection open_postgres(const std::string& uri);

// The session of the store's connections: dates read as YYYY-MM-DD, reals
// with round-trip digits, texts as their UTF-8 bytes, backslashes in
// literals plain characters, and no notices printed on standard error.
extern const char* const postgres_store_session_sql;

// open_postgres for the store: its failure as StoreError, the same one line.
PostgresConnection connect_postgres_store(const std::string& uri);
// A connection of the store's own (not a worker's) with the store's session
// set; StoreError when either fails, naming the database as `shown`.
PostgresConnection open_store_connection(const std::string& uri, const std::string& shown);

// Runs every statement of `sql` as one simple query (one transaction);
// throws std::runtime_error with the server's message.
void exec_postgres(PGconn* connection, const char* sql);

}  // namespace host
