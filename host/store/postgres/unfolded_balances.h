// Reading the BALANCES rows whose stored keys are not already folded
// (outside/engines/unfolded_balance_keys.h) on the liquidation's connection,
// inside its transaction: the snapshot of the payroll the run reads.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>

#include "outside/engines/unfolded_balance_keys.h"

namespace host {

// The rows' folded keys and places (ctid), read through a cursor in
// batches; nothing when they do not fit in `budget_bytes`.  StoreError
// "<doing>: <server's message>" when the server refuses.
std::shared_ptr<const outside::UnfoldedBalanceKeys> read_postgres_unfolded_balances(PGconn* connection,
                                                                                    std::size_t budget_bytes,
                                                                                    const std::string& doing);

}  // namespace host
