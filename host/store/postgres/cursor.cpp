#include "host/store/postgres/cursor.h"

#include <utility>

#include "host/store/payroll_store.h"
#include "outside/engines/postgres/errors.h"

namespace host {

namespace {

constexpr int batch_rows = 1000;

}  // namespace

PostgresCursor::PostgresCursor(PGconn* connection, std::string name, const std::string& sql,
                               const PostgresParameters& parameters, std::string doing, bool fetches_ahead)
    : conn_(connection), name_(std::move(name)), doing_(std::move(doing)), fetches_ahead_(fetches_ahead) {
  exec_with_parameters(conn_, "DECLARE " + name_ + " NO SCROLL CURSOR FOR " + sql, parameters, doing_);
}

PostgresCursor::~PostgresCursor() {
  // A batch asked for and not read is read and dropped, so that the close
  // is the connection's next statement.
  if (asked_)
    while (PGresult* pending = PQgetResult(conn_)) PQclear(pending);
  // In a transaction that has already failed the close fails too, and the
  // rollback closes the cursor anyway.
  outside::PostgresResult closed(PQexec(conn_, ("CLOSE " + name_).c_str()));
}

std::string PostgresCursor::fetch_sql() const { return "FETCH " + std::to_string(batch_rows) + " FROM " + name_; }

void PostgresCursor::ask_for_next_batch() {
  if (PQsendQuery(conn_, fetch_sql().c_str()) != 1)
    throw StoreError(doing_ + ": " + outside::failure_text(conn_, nullptr));
  asked_ = true;
}

outside::PostgresResult PostgresCursor::asked_batch() {
  asked_ = false;
  outside::PostgresResult batch(PQgetResult(conn_));
  while (PGresult* more = PQgetResult(conn_)) PQclear(more);
  if (PQresultStatus(batch.get()) != PGRES_TUPLES_OK)
    throw StoreError(doing_ + ": " + outside::failure_text(conn_, batch.get()));
  return batch;
}

bool PostgresCursor::next() {
  ++row_;
  if (!batch_ || row_ >= PQntuples(batch_.get())) {
    if (exhausted_) return false;
    batch_ = asked_ ? asked_batch() : exec_statement(conn_, fetch_sql(), doing_);
    row_ = 0;
    exhausted_ = PQntuples(batch_.get()) < batch_rows;
    if (fetches_ahead_ && !exhausted_) ask_for_next_batch();
    if (PQntuples(batch_.get()) == 0) return false;
  }
  return true;
}

}  // namespace host
