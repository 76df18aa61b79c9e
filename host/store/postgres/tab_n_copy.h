// The TAB_N rows of a liquidation sent by COPY ... FROM STDIN in binary
// format, one COPY a batch: each value in the binary form of its column's
// type, so that the server stores the very bits the insert stores (a real
// as its 8 bytes, a code as its bytes).  Only a TAB_N whose columns take
// these forms unchanged is written so; any other is written by the inserts.
#pragma once

#include <libpq-fe.h>

#include <optional>
#include <string>
#include <string_view>

#include "host/store/payroll_store.h"

namespace host {

// What the binary rows need to know of TAB_N.
struct TabNCopyShape {
  bool seq_is_bigint = false;
};

// The shape of the TAB_N the connection sees when COPY stores in it exactly
// what the insert does: a plain table without rules, triggers of its own or
// row security, whose seven columns are neither generated nor identity
// columns, the codes text, varchar or char(n), SEQ integer or bigint and
// VALOR double precision.  Nothing for any other TAB_N (a VALOR numeric or
// real, say, which the insert's cast converts) or for a missing one.
std::optional<TabNCopyShape> tab_n_copy_shape(PGconn* connection);

class TabNCopyBatch {
 public:
  explicit TabNCopyBatch(TabNCopyShape shape) : shape_(shape) {}

  // Adds one row of the period and payroll type; `amount` as it is stored.
  void add(std::string_view period_id, std::string_view payroll_type_id, const ResultRow& row, double amount);
  int rows() const { return rows_; }

  // Sends the rows held by one COPY and empties the batch.  Throws
  // StoreError "<doing>: <server's message>" when the server refuses them;
  // the COPY is ended on every way out, the connection left idle.
  void send(PGconn* connection, const std::string& doing);

 private:
  void add_bytes(std::string_view bytes);

  TabNCopyShape shape_;
  std::string data_;  // the header and the tuples
  int rows_ = 0;
};

}  // namespace host
