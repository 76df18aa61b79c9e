// An output the officer names on the command line the way `--csv` takes it:
// "-" is standard output, anything else put in place when the command
// succeeds as the CSV of a liquidation is (host/output/csv_output.h), and
// left as it was when it fails.
#pragma once

#include <string>

#include "host/output/staged_file.h"

namespace host {

class OutputFile {
 public:
  // Throws std::runtime_error naming the path when nothing can be staged for it.
  explicit OutputFile(const std::string& path);

  StagedFile& staged() { return staged_; }
  bool to_stdout() const { return path_ == "-"; }
  const std::string& path() const { return path_; }

  // Puts what was written in place; std::runtime_error when it cannot.
  void publish();

 private:
  std::string path_;
  StagedFile staged_;
};

}  // namespace host
