// The fields of the records a host fills and reads, one table a record in
// the record's order: the name the payroll dictionary gives the field
// ("MSP:EMPLEADO"), its kind, and where it lies in the record.  The case
// readers, the case writer and the C interface all go through these tables,
// so a field is named in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

#include "outside/records/records.h"

namespace outside {

// The kinds of value a field holds, as field_kinds.h lays them out.
enum class FieldKind { text, real, int32, date };

// The tables and their accessors are compiled into each binary that uses
// them; the outside library does not export them.
#pragma GCC visibility push(hidden)

struct RecordField {
  std::string_view name;  // as the dictionary spells it: "MSP:EMPLEADO"
  FieldKind kind;
  std::size_t capacity;  // text: the characters its ztext holds
  bool code;             // text: a code the trace shows, which holds no control byte
  void* (*at)(void* record);

  // The name within its record, as a case file spells it: "EMPLEADO".
  constexpr std::string_view member() const { return name.substr(name.find(':') + 1); }

  char* text(void* record) const { return static_cast<char*>(at(record)); }
  double& real(void* record) const { return *static_cast<double*>(at(record)); }
  std::int32_t& int32(void* record) const { return *static_cast<std::int32_t*>(at(record)); }
  DateField& date(void* record) const { return *static_cast<DateField*>(at(record)); }
  const char* text(const void* record) const { return text(const_cast<void*>(record)); }
  double real(const void* record) const { return real(const_cast<void*>(record)); }
  std::int32_t int32(const void* record) const { return int32(const_cast<void*>(record)); }
  DateField date(const void* record) const { return date(const_cast<void*>(record)); }

  // Stores `s` into a text field, cut to what the field holds.
  void store_text(void* record, std::string_view s) const {
    const std::size_t n = s.size() < capacity ? s.size() : capacity;
    if (n > 0) std::memcpy(text(record), s.data(), n);
    text(record)[n] = '\0';
  }
};

// The record a field belongs to and the field's type, named by the field's
// member pointer: lets a table of fields be written as one line a field.
template <typename MemberPointer>
struct member_of;
template <typename Record, typename Value>
struct member_of<Value Record::*> {
  using record = Record;
  using value = Value;
};
template <auto Member>
using record_of = typename member_of<decltype(Member)>::record;

namespace record_field_detail {

template <auto Member>
void* address(void* record) {
  return &(static_cast<record_of<Member>*>(record)->*Member);
}

template <typename Value>
struct ztext_capacity : std::integral_constant<std::size_t, 0> {};
template <std::size_t N>
struct ztext_capacity<ZText<N>> : std::integral_constant<std::size_t, ZText<N>::capacity> {};

template <auto Member>
constexpr RecordField field(std::string_view name, FieldKind kind, bool code = false) {
  using Value = typename member_of<decltype(Member)>::value;
  constexpr std::size_t capacity = ztext_capacity<Value>::value;
  static_assert(capacity > 0 || std::is_same_v<Value, double> || std::is_same_v<Value, std::int32_t>);
  return {name, kind, capacity, code, &address<Member>};
}

}  // namespace record_field_detail

// The loan.
inline constexpr RecordField msp_fields[] = {
    record_field_detail::field<&MSPRecord::EMPLEADO>("MSP:EMPLEADO", FieldKind::text, true),
    record_field_detail::field<&MSPRecord::N_Prestamo>("MSP:N_Prestamo", FieldKind::text, true),
    record_field_detail::field<&MSPRecord::F_Inicio>("MSP:F_Inicio", FieldKind::date),
    record_field_detail::field<&MSPRecord::Vlr_Base>("MSP:Vlr_Base", FieldKind::real),
    record_field_detail::field<&MSPRecord::Amortizacion>("MSP:Amortizacion", FieldKind::int32),
    record_field_detail::field<&MSPRecord::Pag_Interes>("MSP:Pag_Interes", FieldKind::text, true),
    record_field_detail::field<&MSPRecord::I>("MSP:I", FieldKind::real),
    record_field_detail::field<&MSPRecord::Per_I>("MSP:Per_I", FieldKind::int32),
    record_field_detail::field<&MSPRecord::F_Ult_Dscto>("MSP:F_Ult_Dscto", FieldKind::date),
    record_field_detail::field<&MSPRecord::F_Ult_Int>("MSP:F_Ult_Int", FieldKind::date),
    record_field_detail::field<&MSPRecord::Cuota>("MSP:Cuota", FieldKind::real),
    record_field_detail::field<&MSPRecord::Prc_Adic>("MSP:Prc_Adic", FieldKind::real),
    record_field_detail::field<&MSPRecord::Tp_Dias>("MSP:Tp_Dias", FieldKind::text)};

// The company parameters of the loan's concept set.
inline constexpr RecordField cmp_fields[] = {
    record_field_detail::field<&CMPRecord::Cpto_K>("CMP:Cpto_K", FieldKind::text, true),
    record_field_detail::field<&CMPRecord::Cpto_I>("CMP:Cpto_I", FieldKind::text, true),
    record_field_detail::field<&CMPRecord::Vlr_I_Exc>("CMP:Vlr_I_Exc", FieldKind::real),
    record_field_detail::field<&CMPRecord::Cpto_Adic>("CMP:Cpto_Adic", FieldKind::text, true),
    record_field_detail::field<&CMPRecord::Vlr_Min_Adic>("CMP:Vlr_Min_Adic", FieldKind::real)};

// The payroll period.
inline constexpr RecordField cpr_fields[] = {
    record_field_detail::field<&CPRRecord::F_Ini>("CPR:F_Ini", FieldKind::date),
    record_field_detail::field<&CPRRecord::F_Fin>("CPR:F_Fin", FieldKind::date)};

// The payroll type.
inline constexpr RecordField tnm_fields[] = {
    record_field_detail::field<&TNMRecord::Div_Adic>("TNM:Div_Adic", FieldKind::real),
    record_field_detail::field<&TNMRecord::Fac_Adic>("TNM:Fac_Adic", FieldKind::real),
    record_field_detail::field<&TNMRecord::Dias_Max>("TNM:Dias_Max", FieldKind::real)};

#pragma GCC visibility pop

}  // namespace outside
