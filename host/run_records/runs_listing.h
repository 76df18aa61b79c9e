// `tarvos runs`: the run records of TARVOS_RUNS as a table for the officer,
// one line a run, oldest first, its columns aligned as a terminal shows
// them and its totals to the cent.
#pragma once

#include <string>
#include <vector>

#include "host/store/run_record.h"

namespace host {

std::string runs_listing(const std::vector<RunRecord>& runs);

// `tarvos runs --detail`: each run as a block of its fields, oldest first,
// the module in full (path, file, release, SHA-256) and every loan it
// skipped with the reason; a field an earlier release did not record as "?".
std::string runs_detail(const std::vector<RunRecord>& runs);

}  // namespace host
