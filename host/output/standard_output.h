// Standard output of a command, checked: text that does not reach it (a full
// disk, a pipe whose reader has gone) is an error the command reports in one
// line, never a success.  A write to a pipe without a reader fails with EPIPE
// rather than ending the process by SIGPIPE without a word: the command
// ignores SIGPIPE from its start (ignore_closed_pipes).
#pragma once

#include <stdexcept>
#include <string_view>

namespace host {

// What standard output did not take: "cannot write standard output: REASON",
// the words a CSV written to standard output fails with too.
struct StandardOutputLost : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// SIGPIPE ignored for the rest of the process.
void ignore_closed_pipes();

// Puts `text` on standard output (through its buffer).  Throws
// StandardOutputLost when standard output refuses it.
void write_standard_output(std::string_view text);

// Writes out what standard output holds.  Throws StandardOutputLost when it
// cannot, or when anything written to it before was lost.
void flush_standard_output();

}  // namespace host
