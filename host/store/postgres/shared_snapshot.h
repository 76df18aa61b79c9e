// The liquidation's view of the payroll handed to the workers' connections:
// the run's REPEATABLE READ transaction exports its snapshot, and each
// worker's connection reads the whole run inside a read-only transaction
// that imports it, so that every loan is computed on the payroll the check
// of the loans saw, as the workers' read transactions do on SQLite.
#pragma once

#include <libpq-fe.h>

#include <string>

namespace host {

// The identifier of the snapshot of the transaction open on `connection`;
// it can be imported while that transaction stays open.  Throws StoreError.
std::string export_snapshot(PGconn* connection);

// Begins a READ ONLY REPEATABLE READ transaction on `connection`, idle, that
// sees exactly the exported snapshot `id`; the statements it ran, to begin
// the same again.  Throws StoreError.
std::string begin_reading_in_snapshot(PGconn* connection, const std::string& id);

}  // namespace host
