// The synthetic payroll of `tarvos init --synthetic N`: N loans for
// measuring a liquidation at the size of a large company (ten thousand to a
// million loans).  The loans spread over eight concept sets that between them
// use every interest method, installment verification with and without the
// count of overdue installments, the additional charge with and without a
// minimum, capital-only loans, settings keyed in other letter cases and with
// trailing blanks, and the trace switched on for about a quarter of the
// loans.  Each loan has its balance (a few have none) and three to seven
// ledger rows, five on average.  The same seed gives the same payroll on
// every machine.
#pragma once

#include <cstdint>

#include "host/store/payroll_store.h"

namespace host {

// Periods and payroll types the synthetic payroll holds.
inline constexpr const char* synthetic_periods = "2023-02, 2023-03";
inline constexpr const char* synthetic_payroll_types = "M (monthly), Q (fortnightly)";

// Adds `loans` loans and everything around them through `loader` (the
// caller commits).
void fill_synthetic_payroll(PayrollLoader& loader, std::int64_t loans, std::uint64_t seed);

}  // namespace host
