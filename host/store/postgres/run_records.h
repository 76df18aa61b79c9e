// The run records of TARVOS_RUNS in a PostgreSQL payroll.
#pragma once

#include <libpq-fe.h>

#include <optional>
#include <string>
#include <vector>

#include "host/store/run_record.h"

namespace host {

// Adds `record` inside the connection's open transaction, under a savepoint
// of its own, creating the table when missing: a role that may not create
// the table or insert into it gets the server's message back (the savepoint
// rolled back, the transaction still good), empty when written.  Throws
// StoreError when the savepoint itself cannot be set or rolled back.
std::string add_postgres_run_record(PGconn* connection, const RunRecord& record);

// Every record in the order of RUN_AT; nothing without the table.
std::optional<std::vector<RunRecord>> read_postgres_run_records(PGconn* connection);

}  // namespace host
