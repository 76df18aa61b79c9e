// `tarvos runs --json`: the run records as one JSON object for scripts,
// {"runs":[...]}, oldest first, every field of TARVOS_RUNS and each loan of
// TARVOS_RUN_SKIPS, texts as stored (json_values.h) and a field an earlier
// release did not record as null.  The schema is in tarvos(5), "JSON OUTPUT".
#pragma once

#include <string>
#include <vector>

#include "host/store/run_record.h"

namespace host {

std::string runs_json(const std::vector<RunRecord>& runs);

}  // namespace host
