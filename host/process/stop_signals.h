// SIGTERM and SIGINT (Ctrl-C) during a liquidation: instead of ending the
// process at once, the signal is noted and the liquidation stops at the next
// loan, rolls its transaction back and says so.  The first signal is caught;
// a second one acts as usual and ends the process (the uncommitted rows
// disappear with it all the same).  (SIGPIPE the command ignores from its
// start, host/output/standard_output.h: a CSV written to a pipe whose
// reader has gone fails with EPIPE after the commit, which the run reports.)
#pragma once

namespace host {

class StopSignals {
 public:
  // Catches the signals while the object lives.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal received, or 0.
  static int received();
};

// What stops a liquidation that a signal interrupted before its commit:
// thrown between loans, and for a wait of the store that the signal gave up.
struct Interrupted {
  int signal;
};

// Throws Interrupted when a signal was received.  A liquidation calls it
// between loans and before its commit: after the commit the rows are in
// TAB_N and the run finishes.
void stop_if_signalled();

// The exit status of a run stopped by `signal`: 128 + its number, as a shell
// reports a process the signal ended (SIGINT 130, SIGTERM 143).
int stopped_by_signal_status(int signal);

}  // namespace host
