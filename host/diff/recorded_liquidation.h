// Whether a period and payroll type were ever liquidated: a period that was
// not compares as if every deduction had gone, which `diff` and `report`
// refuse to show as a finding unless asked to (--allow-empty).
#pragma once

#include <string>
#include <string_view>

#include "host/store/result_reader.h"

namespace host {

// A liquidation of the period and payroll type is recorded when TARVOS_RUNS
// holds a run of them (of any scope, whatever it wrote) or TAB_N holds a row
// of them (another program may fill TAB_N and keep no run record).
bool liquidation_recorded(ResultReader& reader, std::string_view period_id, std::string_view payroll_type_id);

// Throws StoreError, one line ending in `allow_empty` (what --allow-empty
// does instead), when no liquidation of the period and payroll type is
// recorded.
void require_recorded_liquidation(ResultReader& reader, std::string_view period_id, std::string_view payroll_type_id,
                                  std::string_view allow_empty);

}  // namespace host
