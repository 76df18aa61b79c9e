/*
 * Opens libpq connections in layers and runs SQL scripts on them, turning failures into
 * exceptions. The store's path goes from open_store_connection through connect_postgres_store to
 * open_postgres, and the session settings are sent only once the connection stands.
 */
#include "host/store/postgres/connection.h"

#include <stdexcept>

#include "host/store/payroll_store.h"
#include "host/store/postgres/statement.h"
#include "outside/engines/database_argument.h"
#include "outside/engines/postgres/connect.h"
#include "outside/engines/postgres/errors.h"
#include "outside/engines/postgres/result.h"

namespace host {

const char* const postgres_store_session_sql =
    "SET DateStyle = ISO, YMD; SET extra_float_digits = 3; SET client_encoding = 'UTF8'; "
    "SET standard_conforming_strings = on; SET client_min_messages = warning";

PostgresConnection open_postgres(const std::string& uri) {
  if (outside::engine_of(uri) != outside::Engine::postgres) throw std::invalid_argument("not a postgresql:// URI");
  return PostgresConnection(outside::connect_postgres(uri));
}

PostgresConnection connect_postgres_store(const std::string& uri) {
  try {
    return open_postgres(uri);
  } catch (const std::exception& e) {
    // A URI of another engine ends here too, since std::invalid_argument derives from
    // std::exception.
    throw StoreError(e.what());  // the URI in it is masked
  }
}

PostgresConnection open_store_connection(const std::string& uri, const std::string& shown) {
  PostgresConnection connection = connect_postgres_store(uri);
  exec_statement(connection.get(), postgres_store_session_sql, "setting up the session on " + shown);
  return connection;
}

void exec_postgres(PGconn* connection, const char* sql) {
  outside::PostgresResult result(PQexec(connection, sql));
  const ExecStatusType status = PQresultStatus(result.get());
  // An error stops the script, so the last result, the one PQexec returns, tells of the whole; an
  // empty script gives PGRES_EMPTY_QUERY and throws.
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw std::runtime_error(outside::failure_text(connection, result.get()));
}

}  // namespace host
