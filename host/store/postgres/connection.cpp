#include "host/store/postgres/connection.h"

#include <stdexcept>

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

void exec_postgres(PGconn* connection, const char* sql) {
  outside::PostgresResult result(PQexec(connection, sql));
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw std::runtime_error(outside::failure_text(connection, result.get()));
}

}  // namespace host
