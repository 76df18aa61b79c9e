// The run records of TARVOS_RUNS in a SQLite payroll.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "host/store/run_record.h"

namespace host {

// Adds `record` inside the connection's open transaction, under a savepoint
// of its own, creating the table when missing; SQLite's message when it
// refused (the savepoint then rolled back), empty when written.
std::string add_sqlite_run_record(sqlite3* db, const RunRecord& record);

// Every record in the order the runs were recorded; nothing without the table.
std::optional<std::vector<RunRecord>> read_sqlite_run_records(sqlite3* db);

}  // namespace host
