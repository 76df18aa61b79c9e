// Where and when a page was made, as its heading says it: the database by
// a name that carries no credential, the time in UTC and in local time, and
// the release of the command that wrote it.
#pragma once

#include <ctime>
#include <string>

namespace host {

struct PageOrigin {
  std::string database;  // as database_shown() names it
  std::time_t made_at = 0;
  std::string command_release;
};

// The database argument named for a reader of the page: a SQLite file by
// its path as given (masked, should it hold a connection string's password); a PostgreSQL database by its name, host
// and port (what the URI leaves out as libpq takes it from PGDATABASE, PGHOST, PGPORT), never its user or password.
std::string database_shown(const std::string& database);

// Now, or the time SOURCE_DATE_EPOCH gives in seconds since 1970 (the
// convention of reproducible output), so that a page can be made again byte
// for byte; a value that is no such number is left aside.
std::time_t page_time();

// `when` as "2024-05-31 22:00:00 UTC (2024-06-01 00:00:00 local time, +0200)".
std::string page_time_text(std::time_t when);

PageOrigin page_origin(const std::string& database);

}  // namespace host
