// The totals per concept of a comparison of two periods: each period's
// total, and how many deductions appeared, disappeared or changed.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "host/diff/period_comparison.h"

namespace host {

struct ConceptChange {
  double from_total = 0;
  double to_total = 0;
  std::int64_t appeared = 0;
  std::int64_t disappeared = 0;
  std::int64_t changed = 0;  // in both periods, with another amount
};

class ConceptChanges {
 public:
  void add(const DeductionChange& change);
  // By concept code; the code "" stands for rows without a concept.
  const std::map<std::string, ConceptChange>& by_concept() const { return concepts_; }
  // Every concept together.
  ConceptChange all() const;

 private:
  std::map<std::string, ConceptChange> concepts_;
};

}  // namespace host
