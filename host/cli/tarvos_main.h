// The tarvos command: runs the loan-deduction module on cases and on whole
// payrolls.  The shipped command's main is this alone; the command built for
// the tests (tests/command/) installs its test hooks first.
#pragma once

namespace host {

// The command's command line and what it asks for; the exit status.
int run_tarvos(int argc, char** argv);

}  // namespace host
