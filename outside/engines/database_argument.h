// The payroll database argument of the tarvos command and of the C
// interface: a PostgreSQL URI, which begins with one of the two schemes libpq
// reads, or else the path of a SQLite file.  Whatever opens a payroll
// database, or treats the argument by the engine it names, asks here.
#pragma once

#include <cstddef>
#include <string_view>

namespace outside {

// The engines that can keep a payroll database.
enum class Engine { sqlite, postgres };

inline constexpr std::string_view postgres_uri_prefixes[] = {"postgresql://", "postgres://"};

// The length of the scheme `database` begins with; 0 when it names no
// PostgreSQL server.
inline std::size_t postgres_uri_prefix_length(std::string_view database) {
  for (std::string_view prefix : postgres_uri_prefixes)
    if (database.starts_with(prefix)) return prefix.size();
  return 0;
}

// The engine that keeps the payroll database the argument names.
inline Engine engine_of(std::string_view database) {
  return postgres_uri_prefix_length(database) != 0 ? Engine::postgres : Engine::sqlite;
}

}  // namespace outside
