// An owned libpq result, cleared on every way out.
#pragma once

#include <libpq-fe.h>

#include <memory>

namespace outside {

struct PostgresResultClearer {
  void operator()(PGresult* result) const { PQclear(result); }
};
using PostgresResult = std::unique_ptr<PGresult, PostgresResultClearer>;

}  // namespace outside
