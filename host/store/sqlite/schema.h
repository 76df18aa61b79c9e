// The tables of the payroll database, as the payroll dictionary names them.
#pragma once

namespace host {

// CREATE TABLE statements (and the ledger's index) for SQLite, separated by
// semicolons, each created only when missing.
extern const char* const sqlite_schema;

}  // namespace host
