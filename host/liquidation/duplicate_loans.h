// Loans that MSP holds more than once.  The ledger statement compares the
// loan's codes with their trailing blanks removed, and the balance look-up
// ignores trailing blanks and letter case, so two MSP rows whose employee
// codes and loan numbers are equal once trailing blanks and ASCII case are
// ignored are one loan to the run: both would take the same ledger payments
// and the same balance, and it would be deducted twice.  Every copy is a bad
// loan.  The engine finds them (one GROUP BY in the run's transaction), so
// that only the duplicated keys, few in a sound payroll, are held here.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "host/store/payroll_store.h"

namespace host {

class DuplicateLoans {
 public:
  void add(const DuplicateLoan& duplicate);

  // Adds to the loan's problems that MSP holds it more than once.
  void check(LoanInput& loan) const;

 private:
  using Key = std::pair<std::string, std::string>;
  std::map<Key, std::int64_t> copies_;
};

// The key under which a loan's copies are one loan: both codes without
// their trailing blanks, upper-cased (ASCII letters only).
std::pair<std::string, std::string> duplicate_key(std::string_view employee, std::string_view loan);

}  // namespace host
