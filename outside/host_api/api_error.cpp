/*
 * Keeps one error text per thread and turns a NULL text argument into an argument error.
 */
#include "outside/host_api/api_error.h"

namespace outside {

std::string& last_error_text() {
  thread_local std::string text;
  return text;
}

const char* required_text(const char* text, const char* what) {
  if (text == nullptr) throw ApiError(TARVOS_ERROR_ARGUMENT, std::string(what) + " is NULL");
  return text;
}

}  // namespace outside
