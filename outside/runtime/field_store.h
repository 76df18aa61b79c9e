// Storing an outside value into a text field of a record.  A value that does
// not fit is refused, never cut: a cut employee code would name another
// employee.  A ztext cannot hold a NUL character, so one is refused too.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "outside/records/field_kinds.h"

namespace outside {

// Why `value` cannot go into a field that holds `capacity` bytes, or
// empty text when it can.
std::string field_refusal(std::string_view value, std::size_t capacity);

// Stores `value` into `field`, or throws std::invalid_argument naming `what`.
template <typename Field>
void store_text_field(Field& field, std::string_view value, std::string_view what) {
  std::string refusal = field_refusal(value, Field::capacity);
  if (!refusal.empty()) throw std::invalid_argument(std::string(what) + ": " + refusal);
  field = value;
}

}  // namespace outside
