#include "host/report/largest_changes.h"

#include <algorithm>
#include <cmath>

namespace host {

void LargestChanges::add(const DeductionChange& change) {
  if (!change.changed() || kept_ == 0) return;
  const double size = std::fabs(change.difference());
  if (largest_.size() == kept_ && size <= std::fabs(largest_.back().difference())) return;
  // After every change as large: the earlier in key order stays ahead.
  const auto at = std::upper_bound(largest_.begin(), largest_.end(), size,
                                   [](double s, const DeductionChange& c) { return s > std::fabs(c.difference()); });
  largest_.insert(at, change);
  if (largest_.size() > kept_) largest_.pop_back();
}

}  // namespace host
