// The database argument of a command names the engine that keeps the payroll.
#include "host/store/payroll_store.h"

#include "host/store/database_uri.h"
#include "host/store/postgres/payroll_store.h"
#include "host/store/sqlite/payroll_store.h"

namespace host {

std::unique_ptr<PayrollStore> open_payroll_store(const std::string& location, StoreAccess access) {
  if (is_postgres_uri(location)) return open_postgres_payroll_store(location, access);
  return open_sqlite_payroll_store(location, access);
}

}  // namespace host
