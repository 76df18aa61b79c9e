// How a database argument names a PostgreSQL server rather than a SQLite
// file: it begins with one of the two URI schemes libpq reads.
#pragma once

#include <cstddef>
#include <string_view>

namespace outside {

inline constexpr std::string_view postgres_uri_prefixes[] = {"postgresql://", "postgres://"};

// The length of the scheme `location` begins with; 0 when it names no
// PostgreSQL server.
inline std::size_t postgres_uri_prefix_length(std::string_view location) {
  for (std::string_view prefix : postgres_uri_prefixes)
    if (location.starts_with(prefix)) return prefix.size();
  return 0;
}

}  // namespace outside
