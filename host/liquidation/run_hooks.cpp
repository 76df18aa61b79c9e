/*
 * Keeps one process-wide set of hooks, built with its defaults on first use and replaced whole by
 * an installation.
 */
#include "host/liquidation/run_hooks.h"

#include <utility>

namespace host {

namespace {

RunHooks& installed() {
  static RunHooks hooks;
  return hooks;
}

}  // namespace

const RunHooks& run_hooks() { return installed(); }

void install_run_hooks(RunHooks hooks) { installed() = std::move(hooks); }

}  // namespace host
