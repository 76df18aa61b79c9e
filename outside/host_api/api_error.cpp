/*
 * Keeps each thread's last error text with control bytes escaped, and turns a NULL argument into
 * an ApiError.
 */
#include "outside/host_api/api_error.h"

#include "outside/runtime/quoted_text.h"

namespace outside {

namespace {

std::string& thread_error() {
  // Pointers into this text, as tarvos_last_error() returns, hold only until the same thread's
  // next set_last_error().
  thread_local std::string text;
  return text;
}

}  // namespace

const std::string& last_error_text() { return thread_error(); }

void set_last_error(std::string_view what) {
  std::string& text = thread_error();
  text.clear();
  for (const char c : what) {
    if (is_control_byte(c))
      text += escaped_byte(c);
    else
      text += c;
  }
}

const char* required_text(const char* text, const char* what) {
  if (text == nullptr) throw ApiError(TARVOS_ERROR_ARGUMENT, std::string(what) + " is NULL");
  return text;
}

}  // namespace outside
