// The payroll database in a SQLite file.  The store's own connection runs the
// liquidation's transaction (it is the one writer); every worker thread reads
// through a read-only connection of its own.  The file is kept in WAL mode so
// that the workers read while the writer writes, and every connection waits
// for a lock held elsewhere (a busy timeout) instead of failing at once.
#pragma once

#include <memory>
#include <string>

#include "host/store/payroll_store.h"
#include "host/store/store_access.h"

namespace host {

std::unique_ptr<PayrollStore> open_sqlite_payroll_store(const std::string& path, StoreAccess access);

}  // namespace host
