// A cursor of the transaction on a PostgreSQL connection, its rows fetched a
// batch at a time (few round trips, little memory) and closed when it goes.
// On a connection that runs nothing else meanwhile, the next batch may be
// asked for as soon as one arrives, so that it crosses the link while this
// one's rows are read.
#pragma once

#include <libpq-fe.h>

#include <string>

#include "host/store/postgres/statement.h"
#include "outside/engines/postgres/result.h"

namespace host {

class PostgresCursor {
 public:
  // Declares the cursor `name` (unique within the transaction) over `sql`;
  // `doing` names what a failure, now or while fetching, was doing.  With
  // `fetches_ahead` the connection is the cursor's alone while it lives.
  PostgresCursor(PGconn* connection, std::string name, const std::string& sql, const PostgresParameters& parameters,
                 std::string doing, bool fetches_ahead = false);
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
  bool fetches_ahead_;
  bool asked_ = false;  // a FETCH is on its way

  std::string fetch_sql() const;
  void ask_for_next_batch();
  outside::PostgresResult asked_batch();
};

}  // namespace host
