// The database argument of a command names the engine that keeps the payroll.
#include "host/payroll_store.h"
#include "host/sqlite_payroll_store.h"

namespace host {

std::unique_ptr<PayrollStore> open_payroll_store(const std::string& location, StoreAccess access) {
  return open_sqlite_payroll_store(location, access);
}

}  // namespace host
