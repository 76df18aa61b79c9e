// The C interface's boundary: every function runs its body through
// guarded(), which turns an ApiError into its status and any other exception
// into TARVOS_ERROR_INTERNAL, and keeps the text for tarvos_last_error() on
// the calling thread.  No exception crosses into the host.
#pragma once

#include <stdexcept>
#include <string>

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
std::string& last_error_text();

// A text argument that must not be NULL; `what` names it in the error.
const char* required_text(const char* text, const char* what);

template <typename Body>
tarvos_status guarded(Body&& body) noexcept {
  try {
    body();
    return TARVOS_OK;
  } catch (const ApiError& e) {
    last_error_text() = e.what();
    return e.status();
  } catch (const std::exception& e) {
    last_error_text() = e.what();
    return TARVOS_ERROR_INTERNAL;
  } catch (...) {
    last_error_text() = "an unknown failure inside libtarvos_outside";
    return TARVOS_ERROR_INTERNAL;
  }
}

}  // namespace outside
