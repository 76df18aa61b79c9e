// Balances that BALANCES holds more than once.  The balance look-up ignores
// trailing blanks and ASCII case in both keys (CONCEPT, N_PRESTAMO) and takes
// the first in the table's order of the rows whose keys fold to the loan's:
// an order that a plain UPDATE may change on PostgreSQL, so that the same
// period could deduct one balance on one run and the other on the next.
// Every loan whose look-up would meet such a key is a bad loan.  The engine
// finds them (one GROUP BY in the run's transaction), so that only the
// duplicated keys, few in a sound payroll, are held here.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "host/store/payroll_store.h"

namespace host {

class DuplicateBalances {
 public:
  void add(const DuplicateBalance& duplicate);

  // Adds to the loan's problems that BALANCES holds its balance more than
  // once: the balance of its capital concept (CMP.CPTO_K) and its loan number.
  void check(LoanInput& loan) const;

 private:
  using Key = std::pair<std::string, std::string>;
  std::map<Key, std::int64_t> copies_;
};

}  // namespace host
