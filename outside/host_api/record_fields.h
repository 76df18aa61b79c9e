// The fields of the calling thread's record buffers that a host fills and
// reads through the C interface, found by their dictionary name
// ("MSP:EMPLEADO"), letter case ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "outside/records/field_kinds.h"
#include "outside/records/record_fields.h"

namespace outside {

struct FieldRef {
  std::string name;  // as the dictionary spells it
  FieldKind kind;
  char* chars = nullptr;  // text: a ztext of `capacity` characters
  std::size_t capacity = 0;
  bool code = false;  // text: a code the trace shows, which holds no control byte
  double* real = nullptr;
  std::int32_t* int32 = nullptr;
  DateField* date = nullptr;
};

// The field of the calling thread's buffers; throws ApiError
// (TARVOS_ERROR_ARGUMENT) when there is none of that name, or when it is not
// of the kind asked.
FieldRef thread_field(std::string_view name, FieldKind kind);

// Empties the calling thread's MSP, CMP, CPR and TNM buffers.
void clear_thread_records();

}  // namespace outside
