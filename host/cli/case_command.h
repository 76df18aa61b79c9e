// `tarvos case FILE` and `tarvos case --jsonl FILE`.
#pragma once

#include <string>

namespace host {

// Runs the case (or, with jsonl, every line of FILE as a case) and prints
// the results on standard output.  FILE "-" is standard input.  Returns the
// exit status: 0 when every case ran, 2 when a case was malformed, 1 when
// the file could not be read or a run failed.
int case_command(const std::string& file, bool jsonl);

}  // namespace host
