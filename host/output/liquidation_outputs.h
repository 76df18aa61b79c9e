// The outputs of a liquidation, the CSV and the trace, staged until the run
// has committed and then published where the officer asked for them.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/output/csv_writer.h"
#include "host/output/staged_file.h"

namespace host {

// Where a liquidation's outputs go.
struct LiquidationOutputPaths {
  std::optional<std::string> csv_path;  // "-": standard output
  std::string trace_path;               // appended
  bool trace_path_given = false;        // --trace: the file is made even when nothing is traced
  bool dry_run = false;                 // traces only to a file --trace names; TAB_N keeps its rows
};

// The CSV cannot be staged: the run stops before it reads any loan.
struct CsvNotStaged : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class LiquidationOutputs {
 public:
  // A line for the officer: a warning, or what became of an output.
  using Report = std::function<void(const std::string& line)>;

  // Stages the CSV (CsvNotStaged when it cannot) and the trace (a warning
  // through `report` when it cannot: the run goes on without it).
  LiquidationOutputs(const LiquidationOutputPaths& paths, Report report);

  // Whether the workers are to make each loan's CSV lines.
  bool csv_wanted() const { return csv_.has_value(); }
  void csv_lines(const std::string& lines) {
    if (csv_) csv_->rows(lines);
  }
  void trace(const std::string& lines) {
    if (!trace_ || lines.empty()) return;
    trace_->write(lines);
    lines_traced_ = true;
  }

  // Whether the trace file was written: a run that traced nothing leaves no
  // file behind unless one was asked for with --trace.
  bool traced() const { return trace_.has_value() && (lines_traced_ || paths_.trace_path_given); }

  // After the commit: the rows are in TAB_N whatever happens here, and the
  // trace explains them even when the CSV could not be written.  After a
  // dry run, TAB_N keeps its rows whatever happens.  Whether the CSV was
  // written.
  bool publish();

 private:
  const LiquidationOutputPaths paths_;
  const Report report_;
  std::optional<StagedFile> csv_file_;
  std::optional<CsvWriter> csv_;
  std::optional<StagedFile> trace_;
  bool lines_traced_ = false;
};

}  // namespace host
