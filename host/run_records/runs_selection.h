// The runs `tarvos runs` lists: those of a period, of a payroll type, and of
// them the latest few, still oldest first.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/store/run_record.h"

namespace host {

struct RunsSelection {
  std::optional<std::string> period_id;        // --period: CPR_ID exactly, byte for byte
  std::optional<std::string> payroll_type_id;  // --payroll-type: TNM_ID exactly
  std::optional<std::size_t> last;             // --last N: the N recorded last of those
};

// The runs of `runs` (in the order they were recorded) that `selection`
// keeps, in the same order.
std::vector<RunRecord> selected_runs(std::vector<RunRecord> runs, const RunsSelection& selection);

}  // namespace host
