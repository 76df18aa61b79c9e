#include "outside/engines/postgres/settings_snapshot.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "outside/engines/postgres/errors.h"
#include "outside/engines/postgres/result.h"
#include "outside/engines/postgres/values.h"

namespace outside {

namespace {

// The keys as the look-up statements of database.cpp fold them: rtrim()
// removes blanks only, upper() under the C collation maps a-z only.  A NULL
// key matches nothing and is left out.
constexpr const char* settings_sql =
    R"(SELECT upper(rtrim(CONCEPT, ' ') COLLATE "C"), upper(rtrim(NAME, ' ') COLLATE "C"), VALUE FROM SETTINGS )"
    R"(WHERE CONCEPT IS NOT NULL AND NAME IS NOT NULL)";
constexpr const char* switches_sql =
    R"(SELECT upper(rtrim(NAME, ' ') COLLATE "C"), VALUE FROM SWITCHES WHERE NAME IS NOT NULL)";
constexpr const char* counts_sql = "SELECT (SELECT count(*) FROM SETTINGS), (SELECT count(*) FROM SWITCHES)";

constexpr const char* savepoint_sql = "SAVEPOINT tarvos_settings_snapshot";
constexpr const char* release_sql = "RELEASE SAVEPOINT tarvos_settings_snapshot";
constexpr const char* undo_sql =
    "ROLLBACK TO SAVEPOINT tarvos_settings_snapshot; RELEASE SAVEPOINT tarvos_settings_snapshot";

[[noreturn]] void fail(PGconn* connection, const PGresult* result) {
  throw std::runtime_error("reading the settings SETTINGS and the switches SWITCHES: " +
                           failure_text(connection, result));
}

void exec_or_fail(PGconn* connection, const char* sql) {
  const PostgresResult result(PQexec(connection, sql));
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) fail(connection, result.get());
}

// The rows of `sql`, or null when the server refused the statement (the
// savepoint then undone); throws when the server or session failed.
PostgresResult rows_or_refusal(PGconn* connection, const char* sql) {
  PostgresResult result(PQexec(connection, sql));
  if (PQresultStatus(result.get()) == PGRES_TUPLES_OK) return result;
  if (server_failed(connection, result.get())) fail(connection, result.get());
  exec_or_fail(connection, undo_sql);
  return nullptr;
}

bool small_enough(const PGresult* counts) {
  for (int column = 0; column < 2; ++column)
    if (std::strtoll(PQgetvalue(counts, 0, column), nullptr, 10) > most_rows_in_a_snapshot) return false;
  return true;
}

}  // namespace

std::shared_ptr<const SettingsSnapshot> read_postgres_settings_snapshot(PGconn* connection) {
  exec_or_fail(connection, savepoint_sql);
  const PostgresResult counts = rows_or_refusal(connection, counts_sql);
  if (!counts) return nullptr;
  if (!small_enough(counts.get())) {
    exec_or_fail(connection, release_sql);
    return nullptr;
  }
  const PostgresResult settings = rows_or_refusal(connection, settings_sql);
  if (!settings) return nullptr;
  const PostgresResult switches = rows_or_refusal(connection, switches_sql);
  if (!switches) return nullptr;
  exec_or_fail(connection, release_sql);

  auto snapshot = std::make_shared<SettingsSnapshot>();
  for (int i = 0, n = PQntuples(settings.get()); i < n; ++i)
    snapshot->add_setting(field_text(settings.get(), i, 0), field_text(settings.get(), i, 1),
                          {field_text(settings.get(), i, 2), {}});
  for (int i = 0, n = PQntuples(switches.get()); i < n; ++i)
    snapshot->add_switch(field_text(switches.get(), i, 0), {field_text(switches.get(), i, 1), {}});
  snapshot->seal();
  return snapshot;
}

}  // namespace outside
