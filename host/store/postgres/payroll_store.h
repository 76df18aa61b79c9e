// The payroll database on a PostgreSQL server, named by a postgresql:// or
// postgres:// URI (libpq also reads the PG* environment variables).  The
// store's own connection runs the liquidation's transaction; every worker
// thread reads through a connection of its own, inside a read-only
// transaction that imports the liquidation's snapshot
// (host/store/postgres/shared_snapshot.h).  A ledger statement the server
// rejects aborts that read transaction, so the worker's connection rolls it
// back and begins it again in the same snapshot at once.  Every message names
// the database by its URI with the password masked.
#pragma once

#include <memory>
#include <string>

#include "host/store/payroll_store.h"
#include "host/store/store_access.h"

namespace host {

// StoreAccess::read_only: the liquidation's transaction is READ ONLY.
std::unique_ptr<PayrollStore> open_postgres_payroll_store(const std::string& uri, StoreAccess access);

}  // namespace host
