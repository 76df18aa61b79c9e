// The full rows of a ledger statement on PostgreSQL, for a case file.
#pragma once

#include <libpq-fe.h>

#include <optional>
#include <string>
#include <vector>

#include "host/store/payroll_rows.h"

namespace host {

// Sets the connection's DateStyle to ISO, so that dates read as YYYY-MM-DD;
// the connection must be idle.
std::optional<std::vector<LedgerRow>> read_postgres_ledger_rows(PGconn* connection, const std::string& sql);

}  // namespace host
