// The tables of the payroll database on PostgreSQL, as the payroll
// dictionary names them.
#pragma once

namespace host {

// CREATE TABLE statements (and the ledger's index) for PostgreSQL, separated
// by semicolons, each created only when missing.  Sent as one simple query,
// they run as one transaction.
extern const char* const postgres_schema;

}  // namespace host
