// Checking a loan before any loan is computed: the problems its MSP and CMP
// rows have (found while reading them) and those of the ledger and balance
// rows its run would read.  Unreadable ledger and balance rows are few, so
// they are gathered once and matched to each loan as the run's look-ups
// would match them.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "host/store/payroll_store.h"

namespace host {

class UnreadableRows {
 public:
  void add(const UnreadableRow& row);

  // Adds to the loan's problems every unreadable row its run would read.
  void check(LoanInput& loan) const;

 private:
  using Key = std::pair<std::string, std::string>;
  // Ledger rows by (EMPLEADO, N_PRESTAMO) exactly as stored: the ledger
  // statement compares them with the loan's codes, trailing blanks removed.
  std::multimap<Key, std::string> ledger_;
  // Balance rows by (CONCEPT, N_PRESTAMO) clipped and upper-cased, as the
  // balance look-up matches them.
  std::multimap<Key, std::string> balances_;
  // Settings rows by (CONCEPT, NAME) clipped and upper-cased, as the
  // settings look-up matches them.
  std::multimap<Key, std::string> settings_;
};

// A loan as a message names it.
std::string loan_name(const LoanInput& loan);

}  // namespace host
