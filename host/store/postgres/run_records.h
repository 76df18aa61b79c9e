// The run records of TARVOS_RUNS, and the loans each run skipped in
// TARVOS_RUN_SKIPS, in a PostgreSQL payroll.
#pragma once

#include <libpq-fe.h>

#include <optional>
#include <string>
#include <vector>

#include "host/store/run_record.h"

namespace host {

// Adds `record` and its skipped loans inside the connection's open
// transaction, under a savepoint of its own, creating the tables when
// missing and adding to a TARVOS_RUNS of an earlier release the columns it
// lacks.  The warning to show, empty when all of it was written:
// run_not_recorded() when the server refused the record (a role that may
// not create the table or insert into it: the savepoint rolled back, the
// transaction still good), run_recorded_in_part() when it took only the
// columns the table had (a role that does not own it).  Throws StoreError
// when the savepoint itself cannot be set or rolled back.
std::string add_postgres_run_record(PGconn* connection, const RunRecord& record);

// Every record in the order of RUN_AT, or those `of` names; nothing without
// the table.  Columns the table lacks read as unknown.
std::optional<std::vector<RunRecord>> read_postgres_run_records(PGconn* connection,
                                                                const std::optional<RunsOfPeriod>& of = std::nullopt);

}  // namespace host
