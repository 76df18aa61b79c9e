// The engine the database argument names (outside/engines/database_argument.h),
// opened behind the command's engine-neutral seams: the payroll store and the
// result reader.
#pragma once

#include <memory>
#include <string>

#include "host/store/payroll_store.h"
#include "host/store/result_reader.h"
#include "host/store/store_access.h"

namespace host {

// Opens the payroll database named on the command line; StoreError when it
// cannot.
std::unique_ptr<PayrollStore> open_payroll_store(const std::string& location, StoreAccess access);

// Opens the payroll database named on the command line for reading only;
// StoreError when it cannot (a missing file is not created).
std::unique_ptr<ResultReader> open_result_reader(const std::string& location);

}  // namespace host
