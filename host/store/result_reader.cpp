// The database argument names the engine the results are read from.
#include "host/store/result_reader.h"

#include "host/store/database_uri.h"
#include "host/store/postgres/result_reader.h"
#include "host/store/sqlite/result_reader.h"

namespace host {

std::unique_ptr<ResultReader> open_result_reader(const std::string& location) {
  if (is_postgres_uri(location)) return open_postgres_result_reader(location);
  return open_sqlite_result_reader(location);
}

}  // namespace host
