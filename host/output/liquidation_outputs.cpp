#include "host/output/liquidation_outputs.h"

#include <exception>
#include <filesystem>
#include <utility>

#include "host/output/csv_output.h"
#include "host/output/output_open.h"

namespace host {

LiquidationOutputs::LiquidationOutputs(const LiquidationOutputPaths& paths, Report report)
    : paths_(paths), report_(std::move(report)) {
  if (paths_.csv_path) {
    try {
      csv_file_.emplace(csv_staging_folder(csv_destination(*paths_.csv_path)));
    } catch (const std::exception& e) {
      throw CsvNotStaged("cannot write the CSV file " + *paths_.csv_path + ": " + e.what());
    }
    csv_.emplace(*csv_file_);
  }
  // A dry run traces only to a file --trace names: it leaves nothing behind
  // that was not asked for.
  if (paths_.dry_run && !paths_.trace_path_given) return;
  // The trace explains the rows; without it the rows are still right, so a
  // trace that cannot be written costs a warning, not the liquidation.
  try {
    if (std::filesystem::exists(paths_.trace_path) && output_access(paths_.trace_path) != 0)
      throw std::runtime_error("it is not writable");
    // Staged where a CSV of that path would be: a device or a FIFO
    // (/dev/null) in the temporary folder, as its own need not be writable.
    trace_.emplace(csv_staging_folder(csv_destination(paths_.trace_path)));
  } catch (const std::exception& e) {
    report_("warning: cannot write the trace file " + paths_.trace_path + " (" + e.what() +
            "); the liquidation goes on without a trace");
  }
}

bool LiquidationOutputs::publish() {
  bool csv_written = true;
  if (csv_file_) {
    try {
      publish_csv(*csv_file_, *paths_.csv_path);
    } catch (const std::exception& e) {
      report_(paths_.dry_run ? std::string("the CSV was not written: ") + e.what() +
                                   "; nothing was written, TAB_N keeps its rows (a dry run)"
                             : std::string("the rows are in TAB_N, but the CSV was not written: ") + e.what());
      csv_written = false;
    }
  }
  if (traced()) {
    try {
      trace_->append_to(paths_.trace_path);
    } catch (const std::exception& e) {
      report_(std::string("warning: the trace was not written: ") + e.what());
      trace_.reset();
    }
  }
  return csv_written;
}

}  // namespace host
