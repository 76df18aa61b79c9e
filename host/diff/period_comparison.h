// Two periods' TAB_N rows side by side.  A deduction is a loan's rows of one
// concept: the key (EMPLEADO, N_PRESTAMO, CPTO), its amount the sum of those
// rows (one row, unless two of the loan's concepts share their first four
// characters).  SEQ is no part of the key: it numbers the rows a loan got,
// so that a loan without interest in one period has its additional charge
// at 2 instead of 3.  Both cursors give their rows in key order, so that
// the walk holds one row of each period at a time.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/store/result_reader.h"

namespace host {

// One key of either period, with its amount in each (nothing where the
// period has no row of it).
struct DeductionChange {
  std::string employee;
  std::string loan;
  std::string concept_code;
  std::optional<double> from;
  std::optional<double> to;

  // The amount in `to` less the amount in `from`, an absent one as 0.
  double difference() const { return to.value_or(0) - from.value_or(0); }
  // Present in only one period, or with amounts that are not exactly equal.
  bool changed() const { return !from || !to || *from != *to; }
};

// What became of the deduction, as the listings and the report name it:
// "appeared", "disappeared" or "changed".
const char* change_name(const DeductionChange& change);

// Calls `visit` for every key of either period, in key order.
void compare_periods(ResultCursor& from, ResultCursor& to, const std::function<void(const DeductionChange&)>& visit);

}  // namespace host
