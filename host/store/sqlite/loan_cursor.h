// The loans of a liquidation's scope read from SQLite one row at a time, MSP
// joined with its concept set, in the order of the MSP key (EMPLEADO,
// N_PRESTAMO), which the key's index gives without sorting.
#pragma once

#include <sqlite3.h>

#include "host/store/payroll_store.h"
#include "host/store/sqlite/connection.h"

namespace host {

class SqliteLoanCursor final : public LoanCursor {
 public:
  SqliteLoanCursor(sqlite3* db, const LoanFilter& filter);
  bool next(LoanInput& loan) override;

 private:
  void read(LoanInput& loan);

  sqlite3* db_;
  const LoanFilter& filter_;
  SqliteStatement rows_;
};

}  // namespace host
