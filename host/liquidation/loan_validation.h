// Checking a loan before any loan is computed: the problems its MSP and CMP
// rows have (found while reading them) and those the payroll's refusing rows
// give it.  The engine finds the refusing rows, few in a sound payroll, so
// they are gathered once and matched to each loan as the run's look-ups
// would match them:
// - the ledger, balance and setting rows that cannot be read;
// - the loans that MSP holds more than once.  The ledger statement compares
//   the loan's codes with their trailing blanks removed, and the balance
//   look-up ignores trailing blanks and letter case, so two MSP rows whose
//   employee codes and loan numbers are equal once trailing blanks and ASCII
//   case are ignored are one loan to the run: both would take the same
//   ledger payments and the same balance, and it would be deducted twice.
//   Every copy is a bad loan;
// - the balances that BALANCES holds more than once.  The balance look-up
//   ignores trailing blanks and ASCII case in both keys (CONCEPT,
//   N_PRESTAMO) and takes the first in the table's order of the rows whose
//   keys fold to the loan's: an order that a plain UPDATE may change on
//   PostgreSQL, so that the same period could deduct one balance on one run
//   and the other on the next.  Every loan whose look-up would meet such a
//   key is a bad loan.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/store/payroll_store.h"

namespace host {

class RefusingRows {
 public:
  // The three kinds touch apart what they gather: the unreadable rows and
  // the duplicates may be added at once, each on a thread of its own.
  void add(const UnreadableRow& row);
  void add(const DuplicateLoan& duplicate);
  void add(const DuplicateBalance& duplicate);

  // Adds to the loan's problems every unreadable row its run would read,
  // that MSP holds it more than once, and that BALANCES holds the balance of
  // its capital concept (CMP.CPTO_K) and its loan number more than once.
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
  // The copies of each loan MSP holds more than once, by both codes clipped
  // and upper-cased.
  std::map<Key, std::int64_t> loan_copies_;
  // The copies of each balance BALANCES holds more than once, by its folded keys.
  std::map<Key, std::int64_t> balance_copies_;
};

// A loan as a message names it.
std::string loan_name(const LoanInput& loan);

// Lists the loans the run refuses (the bad loans of the first pass, or the
// loans whose deductions are not finite amounts) under the line that says
// what becomes of them: `skipping` with --skip-invalid, `stopping` without;
// whether the run goes on.
bool report_refused_loans(const std::vector<std::string>& refused, bool skip_invalid, const std::string& skipping,
                          const std::string& stopping);

}  // namespace host
