// The few deductions that changed the most from one period to the next, by
// the size of the change up or down; of equal changes, the first in key
// order.  Holds no more than it keeps, whatever the payroll's size.
#pragma once

#include <cstddef>
#include <vector>

#include "host/diff/period_comparison.h"

namespace host {

class LargestChanges {
 public:
  explicit LargestChanges(std::size_t kept) : kept_(kept) {}

  // A deduction that did not change is not taken.
  void add(const DeductionChange& change);
  // The largest first.
  const std::vector<DeductionChange>& largest() const { return largest_; }

 private:
  std::size_t kept_;
  std::vector<DeductionChange> largest_;
};

}  // namespace host
