#include "host/store/postgres/cursor.h"

#include <utility>

namespace host {

namespace {

constexpr int batch_rows = 1000;

}  // namespace

PostgresCursor::PostgresCursor(PGconn* connection, std::string name, const std::string& sql,
                               const PostgresParameters& parameters, std::string doing)
    : conn_(connection), name_(std::move(name)), doing_(std::move(doing)) {
  exec_with_parameters(conn_, "DECLARE " + name_ + " NO SCROLL CURSOR FOR " + sql, parameters, doing_);
}

PostgresCursor::~PostgresCursor() {
  // In a transaction that has already failed the close fails too, and the
  // rollback closes the cursor anyway.
  outside::PostgresResult closed(PQexec(conn_, ("CLOSE " + name_).c_str()));
}

bool PostgresCursor::next() {
  ++row_;
  if (!batch_ || row_ >= PQntuples(batch_.get())) {
    if (exhausted_) return false;
    batch_ = exec_statement(conn_, "FETCH " + std::to_string(batch_rows) + " FROM " + name_, doing_);
    row_ = 0;
    exhausted_ = PQntuples(batch_.get()) < batch_rows;
    if (PQntuples(batch_.get()) == 0) return false;
  }
  return true;
}

}  // namespace host
