// The run records of TARVOS_RUNS, and the loans each run skipped in
// TARVOS_RUN_SKIPS, in a SQLite payroll.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "host/store/run_record.h"

namespace host {

// Adds `record` and its skipped loans inside the connection's open
// transaction, under a savepoint of its own, creating the tables when
// missing and adding to a TARVOS_RUNS of an earlier release the columns it
// lacks.  The warning to show, empty when all of it was written:
// run_not_recorded() when SQLite refused the record (the savepoint then
// rolled back), run_recorded_in_part() when it took only the columns the
// table had.
std::string add_sqlite_run_record(sqlite3* db, const RunRecord& record);

// Every record in the order the runs were recorded, or those `of` names;
// nothing without the table.  Columns the table lacks read as unknown.
std::optional<std::vector<RunRecord>> read_sqlite_run_records(sqlite3* db,
                                                              const std::optional<RunsOfPeriod>& of = std::nullopt);

}  // namespace host
