// The child process of a dry run (dry_run_rows.h): this same program, run
// so that it never outlives the command that started it.  It dies with its
// parent (PR_SET_PDEATHSIG); a SIGINT or SIGTERM to the parent is passed on
// to it and waited for, a short while, before it is killed.  What it writes
// on its standard output is handed on as it comes, never held whole; its
// standard error is kept bounded: its first and last few KiB, with a line
// saying how much was cut between them.  The payroll database argument,
// which may hold a password, reaches it through a pipe rather than its
// arguments (which any user may read in /proc/PID/cmdline): the environment
// variable TARVOS_DATABASE_FD names the descriptor, and the child reads it
// and clears the variable as it parses its command line
// (host/cli/argument_masking.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct ChildEnd {
  int exit_status = -1;  // its exit status when it exited
  int signal = 0;        // the signal that ended it, when one did
  int stopped_by = 0;    // the stop signal this process received and passed on to it, or 0
  std::string err;       // its standard error, bounded
};

// Runs this program with `args` (its first, the program's name), standard
// input from /dev/null, `database` written to the descriptor the child's
// TARVOS_DATABASE_FD names; `output` takes each piece of its standard
// output.  When `output` throws, the child is killed and waited for first.
// Throws std::runtime_error when the child cannot be started.
ChildEnd run_child(const std::vector<std::string>& args, const std::string& database,
                   const std::function<void(std::string_view)>& output);

}  // namespace host
