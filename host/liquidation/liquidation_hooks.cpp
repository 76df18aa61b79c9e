/*
 * Holds one set of hooks for the whole process, made with the defaults on first use; installing
 * replaces it whole.
 */
#include "host/liquidation/liquidation_hooks.h"

#include <utility>

namespace host {

namespace {

LiquidationHooks& installed() {
  static LiquidationHooks hooks;
  return hooks;
}

}  // namespace

const LiquidationHooks& liquidation_hooks() { return installed(); }

void install_liquidation_hooks(LiquidationHooks hooks) { installed() = std::move(hooks); }

}  // namespace host
