// A cursor of the transaction on a PostgreSQL connection, its rows fetched a
// batch at a time (few round trips, little memory) and closed when it goes.
#pragma once

#include <libpq-fe.h>

#include <string>

#include "host/store/postgres/statement.h"
#include "outside/engines/postgres/result.h"

namespace host {

class PostgresCursor {
 public:
  // Declares the cursor `name` (unique within the transaction) over `sql`;
  // `doing` names what a failure, now or while fetching, was doing.
  PostgresCursor(PGconn* connection, std::string name, const std::string& sql, const PostgresParameters& parameters,
                 std::string doing);
  ~PostgresCursor();
  PostgresCursor(const PostgresCursor&) = delete;
  PostgresCursor& operator=(const PostgresCursor&) = delete;

  // Steps to the next row, false after the last; rows() and row() name it.
  bool next();
  const PGresult* rows() const { return batch_.get(); }
  int row() const { return row_; }

 private:
  PGconn* conn_;
  std::string name_;
  std::string doing_;
  outside::PostgresResult batch_;
  int row_ = -1;
  bool exhausted_ = false;
};

}  // namespace host
