// `tarvos runs`: the run records of TARVOS_RUNS as a table for the officer,
// one line a run, oldest first.
#pragma once

#include <string>
#include <vector>

#include "host/store/run_record.h"

namespace host {

std::string runs_listing(const std::vector<RunRecord>& runs);

}  // namespace host
