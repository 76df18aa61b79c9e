// The results of a SQLite payroll read through a read-only connection, in
// one read transaction so that every read sees the same payroll.
#pragma once

#include <memory>
#include <string>

#include "host/store/result_reader.h"

namespace host {

std::unique_ptr<ResultReader> open_sqlite_result_reader(const std::string& path);

}  // namespace host
