// The full rows of a ledger statement on SQLite, for a case file.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "host/store/payroll_rows.h"

namespace host {

std::optional<std::vector<LedgerRow>> read_sqlite_ledger_rows(sqlite3* db, const std::string& sql);

}  // namespace host
