// `tarvos runs`: the run records of TARVOS_RUNS as a table for the officer,
// one line a run, oldest first, its columns aligned as a terminal shows
// them and its totals to the cent.
#pragma once

#include <string>
#include <vector>

#include "host/store/run_record.h"

namespace host {

std::string runs_listing(const std::vector<RunRecord>& runs);

}  // namespace host
