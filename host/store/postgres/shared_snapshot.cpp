/*
 * Lets several connections see the same state of the database: one transaction exports its
 * snapshot, and others begin read-only transactions that adopt it by its identifier. The exporting
 * transaction must still be open at each import, because the identifier dies with it.
 */
#include "host/store/postgres/shared_snapshot.h"

#include <memory>

#include "host/store/payroll_store.h"
#include "host/store/postgres/statement.h"
#include "outside/engines/postgres/errors.h"
#include "outside/engines/postgres/values.h"

namespace host {

std::string export_snapshot(PGconn* connection) {
  const outside::PostgresResult exported =
      exec_statement(connection, "SELECT pg_export_snapshot()", "sharing the liquidation's snapshot");
  return outside::field_text(exported.get(), 0, 0);
}

std::string begin_reading_in_snapshot(PGconn* connection, const std::string& id) {
  // SET TRANSACTION SNAPSHOT takes no parameter: the identifier goes in as
  // a literal quoted by libpq for this connection.
  const std::unique_ptr<char, decltype(&PQfreemem)> literal(PQescapeLiteral(connection, id.data(), id.size()),
                                                            &PQfreemem);
  if (!literal)
    throw StoreError("reading in the liquidation's snapshot: " + outside::failure_text(connection, nullptr));
  // The snapshot has to be set before the transaction's first query.
  const std::string begin =
      std::string("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; SET TRANSACTION SNAPSHOT ") + literal.get();
  exec_statement(connection, begin, "reading in the liquidation's snapshot");
  // Returned so that the caller can run the same text again after a rollback.
  return begin;
}

}  // namespace host
