// The C interface's boundary: every function runs its body through
// guarded(), which turns an ApiError into its status and any other exception
// into TARVOS_ERROR_INTERNAL, and keeps the text for tarvos_last_error() on
// the calling thread, on one line; a body that succeeds empties the text, so
// that a host never reads an earlier call's failure as this one's.  No
// exception crosses into the host.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "tarvos/tarvos.h"

namespace outside {

class ApiError : public std::runtime_error {
 public:
  ApiError(tarvos_status status, const std::string& what) : std::runtime_error(what), status_(status) {}
  tarvos_status status() const { return status_; }

 private:
  tarvos_status status_;
};

// The calling thread's last error text.
const std::string& last_error_text();

// Keeps `what` as the calling thread's last error, each control byte (a line
// feed in a path, say) shown as \xNN so that it stays one line; empty for a
// call that succeeded.
void set_last_error(std::string_view what);

// A text argument that must not be NULL; `what` names it in the error.
const char* required_text(const char* text, const char* what);

template <typename Body>
tarvos_status guarded(Body&& body) noexcept {
  try {
    body();
    set_last_error("");
    return TARVOS_OK;
  } catch (const ApiError& e) {
    set_last_error(e.what());
    return e.status();
  } catch (const std::exception& e) {
    set_last_error(e.what());
    return TARVOS_ERROR_INTERNAL;
  } catch (...) {
    set_last_error("an unknown failure inside libtarvos_outside");
    return TARVOS_ERROR_INTERNAL;
  }
}

}  // namespace outside
