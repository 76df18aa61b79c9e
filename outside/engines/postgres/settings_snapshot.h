// Reads the snapshot of SETTINGS and SWITCHES from a PostgreSQL payroll.
#pragma once

#include <libpq-fe.h>

#include <memory>

#include "outside/engines/settings_snapshot.h"

namespace outside {

// The snapshot as the connection's open transaction sees the payroll, its
// keys folded by the server with the very expressions of the look-up
// statements; nothing when the tables hold more than
// most_rows_in_a_snapshot rows or the server refuses to read them so (a key
// column of a type rtrim() does not take, say): the look-ups then go to the
// server and meet the problem there, for the loans that meet it.  The
// reading runs in a savepoint, so that a refused statement leaves the
// transaction as it was; a server or session that fails throws
// std::runtime_error.
std::shared_ptr<const SettingsSnapshot> read_postgres_settings_snapshot(PGconn* connection);

}  // namespace outside
