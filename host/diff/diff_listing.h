// What `tarvos diff` writes: the deductions that appeared, disappeared or
// changed, one a line as they are found, and at the end the totals per
// concept.  As text for the officer, as RFC 4180 CSV whose amounts read
// back as the same doubles, or as JSON for scripts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/diff/concept_changes.h"
#include "host/output/staged_file.h"

namespace host {

// The periods and payroll type compared, as the listing names them.
struct ComparedPeriods {
  std::string from_period;
  std::string to_period;
  std::string payroll_type;
  double threshold = 0;
  // The module of the dry run compared with the period's TAB_N rows.
  std::optional<std::string> module;
};

class DiffListing {
 public:
  virtual ~DiffListing() = default;
  virtual void change(const DeductionChange& change) = 0;
  // `listed`: the changes written above.
  virtual void totals(const ConceptChanges& totals, std::int64_t listed) = 0;
};

std::unique_ptr<DiffListing> text_listing(StagedFile& out, const ComparedPeriods& periods);

// Header CHANGE,EMPLEADO,N_PRESTAMO,CPTO,FROM,TO,DIFFERENCE; CHANGE is
// appeared, disappeared or changed, FROM or TO empty where the period has no
// row; then one line per concept with CHANGE "total", EMPLEADO and
// N_PRESTAMO empty and the periods' totals.
std::unique_ptr<DiffListing> csv_listing(StagedFile& out);

// One JSON object for scripts (tarvos(5), "JSON OUTPUT"): the periods
// compared, then "changes", one object a line as they are found, then the
// count listed, the totals per concept and of all of them; codes as stored
// (json_values.h), amounts that read back as the same doubles.
std::unique_ptr<DiffListing> json_listing(StagedFile& out, const ComparedPeriods& periods);

}  // namespace host
