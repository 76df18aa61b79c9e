#include "host/process/stop_signals.h"

#include <signal.h>

#include <atomic>
#include <iterator>

namespace host {

namespace {

// Written by the handler, read by the reading thread between loans: a
// lock-free atomic is safe in a signal handler.
std::atomic<int> signal_received{0};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int stop_signals[] = {SIGTERM, SIGINT};
struct sigaction previous[std::size(stop_signals)];

void note_signal(int signal) { signal_received.store(signal); }

}  // namespace

StopSignals::StopSignals() {
  signal_received.store(0);
  struct sigaction catching {};
  catching.sa_handler = note_signal;
  sigemptyset(&catching.sa_mask);
  // SA_RESTART: the database engine's and the files' system calls go on as
  // if nothing happened; SA_RESETHAND: the second signal ends the process.
  catching.sa_flags = SA_RESTART | SA_RESETHAND;
  for (std::size_t i = 0; i < std::size(stop_signals); ++i) {
    sigaction(stop_signals[i], nullptr, &previous[i]);
    // A signal the caller ignores (a run started in the background with
    // nohup) stays ignored.
    if (previous[i].sa_handler != SIG_IGN) sigaction(stop_signals[i], &catching, nullptr);
  }
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < std::size(stop_signals); ++i) sigaction(stop_signals[i], &previous[i], nullptr);
}

int StopSignals::received() { return signal_received.load(); }

void stop_if_signalled() {
  if (const int signal = StopSignals::received()) throw Interrupted{signal};
}

int stopped_by_signal_status(int signal) { return 128 + signal; }

}  // namespace host
