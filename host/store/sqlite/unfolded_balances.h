// Reading the BALANCES rows whose stored keys are not already folded
// (outside/engines/unfolded_balance_keys.h) on the liquidation's connection,
// inside its transaction: the payroll every worker sees.
#pragma once

#include <sqlite3.h>

#include <memory>

#include "outside/engines/unfolded_balance_keys.h"

namespace host {

// The rows' folded keys and rowids; nothing when they do not fit in
// `budget_bytes`.  Throws std::runtime_error with SQLite's message.
std::shared_ptr<const outside::UnfoldedBalanceKeys> read_sqlite_unfolded_balances(sqlite3* db,
                                                                                  std::size_t budget_bytes);

}  // namespace host
