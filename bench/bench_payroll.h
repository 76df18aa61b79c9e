// What the benchmarks read of a payroll database: the loans' keys and
// concept codes, and a read-only connection that holds one read transaction
// for its whole life, as a liquidation's worker connection does.
#pragma once

#include <string>
#include <vector>

#include "host/store/sqlite/connection.h"

namespace bench {

struct LoanKeys {
  std::string employee;
  std::string loan;
  std::string capital_concept;
  std::string interest_concept;
};

// A read-only connection inside one read transaction.
host::SqliteConnection open_reader(const std::string& path);

// Every loan of MSP with its concept set's capital and interest concepts, in
// the order EMPLEADO, N_PRESTAMO.
std::vector<LoanKeys> read_loan_keys(sqlite3* db);

// The ledger statement the deduction module sends for this loan, to the byte.
std::string ledger_statement(const LoanKeys& loan);

}  // namespace bench
