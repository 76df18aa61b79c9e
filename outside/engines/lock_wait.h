// How long a liquidation waits for a lock that another connection holds
// before it gives up: long enough for another short writer to finish, short
// enough that a liquidation behind a forgotten open transaction says so
// instead of hanging.  The same on both engines.
#pragma once

namespace outside {

constexpr int database_lock_wait_ms = 10000;

}  // namespace outside
