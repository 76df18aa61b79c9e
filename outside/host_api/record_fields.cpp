#include "outside/host_api/record_fields.h"

#include <array>

#include "outside/dictionary.h"
#include "outside/host_api/api_error.h"
#include "outside/runtime/quoted_text.h"
#include "outside/runtime/text_ops.h"

namespace outside {

namespace {

template <std::size_t N>
FieldRef text_field(ZText<N>& field) {
  FieldRef ref{{}, FieldKind::text};
  ref.chars = field.chars;
  ref.capacity = ZText<N>::capacity;
  return ref;
}

// A code the trace and the messages show as it is (the loan's keys, its
// concepts, its interest mode): as in the payroll database, it holds no
// control byte, which would split or garble a trace line.
template <std::size_t N>
FieldRef code_field(ZText<N>& field) {
  FieldRef ref = text_field(field);
  ref.code = true;
  return ref;
}

FieldRef real_field(double& field) {
  FieldRef ref{{}, FieldKind::real};
  ref.real = &field;
  return ref;
}

FieldRef int32_field(std::int32_t& field) {
  FieldRef ref{{}, FieldKind::int32};
  ref.int32 = &field;
  return ref;
}

FieldRef date_field(DateField& field) {
  FieldRef ref{{}, FieldKind::date};
  ref.date = &field;
  return ref;
}

struct NamedField {
  std::string_view name;
  FieldRef (*of_thread)();
};

// One line a field, in the records' order.
const std::array<NamedField, 23> fields{{
    {"MSP:EMPLEADO", [] { return code_field(dictionary::MSP().EMPLEADO); }},
    {"MSP:N_Prestamo", [] { return code_field(dictionary::MSP().N_Prestamo); }},
    {"MSP:F_Inicio", [] { return date_field(dictionary::MSP().F_Inicio); }},
    {"MSP:Vlr_Base", [] { return real_field(dictionary::MSP().Vlr_Base); }},
    {"MSP:Amortizacion", [] { return int32_field(dictionary::MSP().Amortizacion); }},
    {"MSP:Pag_Interes", [] { return code_field(dictionary::MSP().Pag_Interes); }},
    {"MSP:I", [] { return real_field(dictionary::MSP().I); }},
    {"MSP:Per_I", [] { return int32_field(dictionary::MSP().Per_I); }},
    {"MSP:F_Ult_Dscto", [] { return date_field(dictionary::MSP().F_Ult_Dscto); }},
    {"MSP:F_Ult_Int", [] { return date_field(dictionary::MSP().F_Ult_Int); }},
    {"MSP:Cuota", [] { return real_field(dictionary::MSP().Cuota); }},
    {"MSP:Prc_Adic", [] { return real_field(dictionary::MSP().Prc_Adic); }},
    {"MSP:Tp_Dias", [] { return text_field(dictionary::MSP().Tp_Dias); }},
    {"CMP:Cpto_K", [] { return code_field(dictionary::CMP().Cpto_K); }},
    {"CMP:Cpto_I", [] { return code_field(dictionary::CMP().Cpto_I); }},
    {"CMP:Vlr_I_Exc", [] { return real_field(dictionary::CMP().Vlr_I_Exc); }},
    {"CMP:Cpto_Adic", [] { return code_field(dictionary::CMP().Cpto_Adic); }},
    {"CMP:Vlr_Min_Adic", [] { return real_field(dictionary::CMP().Vlr_Min_Adic); }},
    {"CPR:F_Ini", [] { return date_field(dictionary::CPR().F_Ini); }},
    {"CPR:F_Fin", [] { return date_field(dictionary::CPR().F_Fin); }},
    {"TNM:Div_Adic", [] { return real_field(dictionary::TNM().Div_Adic); }},
    {"TNM:Fac_Adic", [] { return real_field(dictionary::TNM().Fac_Adic); }},
    {"TNM:Dias_Max", [] { return real_field(dictionary::TNM().Dias_Max); }},
}};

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
  for (const NamedField& f : fields) {
    if (runtime::upper(f.name) != runtime::upper(name)) continue;
    FieldRef ref = f.of_thread();
    ref.name = f.name;
    if (ref.kind != kind)
      throw ApiError(TARVOS_ERROR_ARGUMENT, ref.name + " is " + kind_name(ref.kind) + ", not " + kind_name(kind));
    return ref;
  }
  throw ApiError(TARVOS_ERROR_ARGUMENT, "there is no field " + shown_text(name) + " in MSP, CMP, CPR or TNM");
}

void clear_thread_records() {
  dictionary::MSP() = MSPRecord{};
  dictionary::CMP() = CMPRecord{};
  dictionary::CPR() = CPRRecord{};
  dictionary::TNM() = TNMRecord{};
}

}  // namespace outside
