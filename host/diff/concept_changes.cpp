/*
 * Sums a comparison per concept as changes are handed in one by one; the sum over all concepts is
 * worked out from those sums on request.
 */
#include "host/diff/concept_changes.h"

namespace host {

// Takes unchanged deductions too: they raise both totals and no counter.
void ConceptChanges::add(const DeductionChange& change) {
  ConceptChange& c = concepts_[change.concept_code];
  c.from_total += change.from.value_or(0);
  c.to_total += change.to.value_or(0);
  if (!change.from)
    ++c.appeared;
  else if (!change.to)
    ++c.disappeared;
  else if (*change.from != *change.to)
    ++c.changed;
}

ConceptChange ConceptChanges::all() const {
  ConceptChange sum;
  for (const auto& [code, c] : concepts_) {
    sum.from_total += c.from_total;
    sum.to_total += c.to_total;
    sum.appeared += c.appeared;
    sum.disappeared += c.disappeared;
    sum.changed += c.changed;
  }
  return sum;
}

}  // namespace host
