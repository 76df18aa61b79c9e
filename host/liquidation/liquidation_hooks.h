// What the tests of the liquidation's processes make a run do that the
// shipped command never does: hold it with every row written and the
// commit not yet made, wait a shorter or longer time for a lock, or send
// every loan's statements as the module sends them, nothing read ahead.  The
// shipped command installs none; the command built for the tests
// (tests/command/) installs them before it runs as the shipped one does.
#pragma once

#include <chrono>
#include <functional>

#include "outside/engines/lock_wait.h"

namespace host {

struct LiquidationHooks {
  // Called when every row is written, before the run checks for a stop
  // signal and commits.
  std::function<void()> before_commit;
  // How long a run waits for the lock of a scope another run holds.
  std::chrono::milliseconds lock_wait{outside::database_lock_wait_ms};
  // Whether the workers' connections read each window's loans ahead: a test
  // compares a run read ahead with the same run statement by statement.
  bool read_ahead = true;
};

// The hooks of this process's runs; the shipped command's are the defaults.
const LiquidationHooks& liquidation_hooks();
void install_liquidation_hooks(LiquidationHooks hooks);

}  // namespace host
