/*
 * Explains why a text cannot be stored whole, as a phrase to follow the field's name.
 */
#include "outside/runtime/field_store.h"

namespace outside {

std::string field_refusal(std::string_view value, std::size_t capacity) {
  // A NUL is reported ahead of excess length.
  if (value.find('\0') != std::string_view::npos) return "holds a NUL character";
  if (value.size() > capacity)
    return "is " + std::to_string(value.size()) + " bytes long, the field holds " + std::to_string(capacity);
  return {};
}

}  // namespace outside
