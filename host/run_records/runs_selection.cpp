#include "host/run_records/runs_selection.h"

#include <algorithm>

namespace host {

std::vector<RunRecord> selected_runs(std::vector<RunRecord> runs, const RunsSelection& selection) {
  std::erase_if(runs, [&](const RunRecord& r) {
    return (selection.period_id && r.period_id != *selection.period_id) ||
           (selection.payroll_type_id && r.payroll_type_id != *selection.payroll_type_id);
  });
  if (selection.last && runs.size() > *selection.last)
    runs.erase(runs.begin(), runs.end() - static_cast<std::ptrdiff_t>(*selection.last));
  return runs;
}

}  // namespace host
