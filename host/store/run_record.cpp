/*
 * Words what a listing or a warning says about a run, and sorts skipped loans, given as one flat
 * list of pairs, into the runs they belong to.
 */
#include "host/store/run_record.h"

#include <filesystem>
#include <map>

namespace host {

std::string module_shown(const RunRecord& record, const std::string& unknown) {
  if (!record.module_file) return unknown;
  if (record.module_release && !record.module_release->empty()) return *record.module_release;
  return std::filesystem::path(*record.module_file).filename().string();
}

std::string run_not_recorded(const std::string& why) {
  return "the run is not recorded in " + std::string(run_record_table) + " (" + why + "); the liquidation goes on";
}

std::string run_recorded_in_part(const std::string& why) {
  return "the run is recorded in " + std::string(run_record_table) +
         " without its module and the loans it skipped: the table, made by an earlier release, cannot take them (" +
         why + "); the liquidation goes on";
}

void attach_skipped_loans(std::vector<RunRecord>& runs, std::vector<std::pair<std::string, SkippedLoan>> skips) {
  std::map<std::string, std::vector<SkippedLoan>> by_run;
  // Appending keeps the order of `skips` within each run, so the grouping needs no sort.
  for (auto& [run_id, skipped] : skips) by_run[run_id].push_back(std::move(skipped));
  // A run without a RUN_ID or without skips keeps its list as it was; skips of other runs are
  // dropped.
  for (RunRecord& run : runs)
    if (run.run_id)
      if (const auto found = by_run.find(*run.run_id); found != by_run.end()) run.skipped = found->second;
}

}  // namespace host
