/*
 * Looks a field up by its dictionary name in constant tables and hands back a typed pointer into
 * the calling thread's own record. The buffer is fetched only once a name matches, and a kind
 * other than the one asked is refused. Writes through the pointer land in the live record that
 * call_module runs on.
 */
#include "outside/host_api/record_fields.h"

#include <span>

#include "outside/dictionary.h"
#include "outside/host_api/api_error.h"
#include "outside/runtime/quoted_text.h"
#include "outside/runtime/text_ops.h"

namespace outside {

namespace {

// The records of the calling thread's buffers that a host fills.
struct ThreadRecord {
  std::span<const RecordField> fields;
  void* (*buffer)();
};

// The accessors cast from void*, so a table paired with another record's buffer would still
// compile and reach the wrong memory.
const ThreadRecord thread_records[] = {{msp_fields, []() -> void* { return &dictionary::MSP(); }},
                                       {cmp_fields, []() -> void* { return &dictionary::CMP(); }},
                                       {cpr_fields, []() -> void* { return &dictionary::CPR(); }},
                                       {tnm_fields, []() -> void* { return &dictionary::TNM(); }}};

FieldRef field_ref(const RecordField& field, void* record) {
  FieldRef ref{std::string(field.name), field.kind};
  switch (field.kind) {
    case FieldKind::text:
      ref.chars = field.text(record);
      // Excludes the terminator: MSP:EMPLEADO is a ZText<21>, so this is 20.
      ref.capacity = field.capacity;
      ref.code = field.code;
      break;
    case FieldKind::real: ref.real = &field.real(record); break;
    case FieldKind::int32: ref.int32 = &field.int32(record); break;
    case FieldKind::date: ref.date = &field.date(record); break;
  }
  return ref;
}

const char* kind_name(FieldKind kind) {
  switch (kind) {
    case FieldKind::text: return "a text";
    case FieldKind::real: return "a real";
    case FieldKind::int32: return "a whole number (int32)";
    case FieldKind::date: return "a date";
  }
  return "";
}

}  // namespace

FieldRef thread_field(std::string_view name, FieldKind kind) {
  for (const ThreadRecord& record : thread_records)
    for (const RecordField& f : record.fields) {
      // The prefix counts: "msp:empleado" matches, "EMPLEADO" alone does not.
      if (runtime::upper(f.name) != runtime::upper(name)) continue;
      FieldRef ref = field_ref(f, record.buffer());
      // DateField and int32 are one C++ type, so only this check tells them apart.
      if (ref.kind != kind)
        throw ApiError(TARVOS_ERROR_ARGUMENT, ref.name + " is " + kind_name(ref.kind) + ", not " + kind_name(kind));
      return ref;
    }
  throw ApiError(TARVOS_ERROR_ARGUMENT, "there is no field " + shown_text(name) + " in MSP, CMP, CPR or TNM");
}

// Assigns in place, so pointers from thread_field now see empty texts and zeros; TAB_N keeps its
// entry.
void clear_thread_records() {
  dictionary::MSP() = MSPRecord{};
  dictionary::CMP() = CMPRecord{};
  dictionary::CPR() = CPRRecord{};
  dictionary::TNM() = TNMRecord{};
}

}  // namespace outside
