// The database argument of a command names the engine that keeps the payroll.
#include "host/store/factory/engine_factory.h"

#include "host/store/postgres/payroll_store.h"
#include "host/store/postgres/result_reader.h"
#include "host/store/sqlite/payroll_store.h"
#include "host/store/sqlite/result_reader.h"
#include "outside/engines/database_argument.h"

namespace host {

std::unique_ptr<PayrollStore> open_payroll_store(const std::string& location, StoreAccess access) {
  if (outside::engine_of(location) == outside::Engine::postgres) return open_postgres_payroll_store(location, access);
  return open_sqlite_payroll_store(location, access);
}

std::unique_ptr<ResultReader> open_result_reader(const std::string& location) {
  if (outside::engine_of(location) == outside::Engine::postgres) return open_postgres_result_reader(location);
  return open_sqlite_result_reader(location);
}

}  // namespace host
