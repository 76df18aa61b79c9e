// tarvos-test: the tarvos command with the hooks of its runs set from the
// environment, for the tests of interrupted runs, of runs that wait for
// each other and of runs read ahead or not.
//   TARVOS_TEST_HOLD_BEFORE_COMMIT=FILE  when every row is written, the run
//       creates FILE holding its process id and waits before it commits,
//       until the test removes FILE (then it commits) or signals it, at most
//       a minute: a test can kill it or hold it open with the whole
//       replacement done and not committed.
//   TARVOS_TEST_LOCK_WAIT_MS=N  a run waits N milliseconds for the lock of a
//       scope another run holds.
//   TARVOS_TEST_NO_READ_AHEAD=1  no worker connection reads its loans ahead:
//       every ledger statement and balance look-up goes to the database as
//       the module sends it, for the tests that compare the two.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "host/cli/tarvos_main.h"
#include "host/liquidation/liquidation_hooks.h"
#include "host/process/stop_signals.h"
#include "outside/runtime/environment_number.h"

namespace {

void hold_before_commit(const std::string& marker) {
  std::ofstream(marker) << getpid() << "\n";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until && host::StopSignals::received() == 0 &&
         std::filesystem::exists(marker))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

int main(int argc, char** argv) {
  host::LiquidationHooks hooks;
  if (const char* marker = std::getenv("TARVOS_TEST_HOLD_BEFORE_COMMIT"); marker != nullptr && *marker != '\0')
    hooks.before_commit = [marker = std::string(marker)] { hold_before_commit(marker); };
  hooks.lock_wait = std::chrono::milliseconds(
      outside::environment_number("TARVOS_TEST_LOCK_WAIT_MS", outside::database_lock_wait_ms));
  if (const char* off = std::getenv("TARVOS_TEST_NO_READ_AHEAD"); off != nullptr && *off != '\0')
    hooks.read_ahead = false;
  host::install_liquidation_hooks(std::move(hooks));
  return host::run_tarvos(argc, argv);
}
