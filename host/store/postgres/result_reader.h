// The results of a PostgreSQL payroll read in one REPEATABLE READ, READ
// ONLY transaction on a connection of the reader's own, so that every read
// sees the same payroll and none can write.  Every message names the
// database by its URI with the password masked.
#pragma once

#include <memory>
#include <string>

#include "host/store/result_reader.h"

namespace host {

std::unique_ptr<ResultReader> open_postgres_result_reader(const std::string& uri);

}  // namespace host
