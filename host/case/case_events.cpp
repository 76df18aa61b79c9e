#include "host/case/case_events.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "host/case/plain_json.h"
#include "outside/records/record_fields.h"
#include "outside/runtime/day_numbers.h"
#include "outside/runtime/field_store.h"

namespace host {

namespace {

// One value of a member, as the parser delivers it.
struct Scalar {
  enum class Kind { null, text, integer, whole_unsigned, real };
  Kind kind = Kind::null;
  std::string_view text;
  std::int64_t integer = 0;
  std::uint64_t whole_unsigned = 0;
  double real = 0;
};

// Each reader below accepts exactly the values the document reader accepts
// for the same kind of member, and stores what it would store; false where
// that reader would refuse the value.

bool text_of(const Scalar& v, std::string_view& text) {
  if (v.kind == Scalar::Kind::null) {
    text = {};
    return true;
  }
  if (v.kind != Scalar::Kind::text || v.text.find('\0') != std::string_view::npos) return false;
  text = v.text;
  return true;
}

bool read_text(std::string& target, const Scalar& v) {
  std::string_view text;
  if (!text_of(v, text)) return false;
  target = text;
  return true;
}

bool read_real(double& target, const Scalar& v) {
  switch (v.kind) {
    case Scalar::Kind::null: target = 0; return true;
    case Scalar::Kind::integer: target = static_cast<double>(v.integer); return true;
    case Scalar::Kind::whole_unsigned: target = static_cast<double>(v.whole_unsigned); return true;
    case Scalar::Kind::real: target = v.real; return std::isfinite(v.real);
    case Scalar::Kind::text: return false;
  }
  return false;
}

bool read_int32(std::int32_t& target, const Scalar& v) {
  constexpr auto lo = std::numeric_limits<std::int32_t>::min();
  constexpr auto hi = std::numeric_limits<std::int32_t>::max();
  switch (v.kind) {
    case Scalar::Kind::null: target = 0; return true;
    case Scalar::Kind::whole_unsigned:
      if (v.whole_unsigned > static_cast<std::uint64_t>(hi)) return false;
      target = static_cast<std::int32_t>(v.whole_unsigned);
      return true;
    case Scalar::Kind::integer:
      if (v.integer < lo || v.integer > hi) return false;
      target = static_cast<std::int32_t>(v.integer);
      return true;
    case Scalar::Kind::real:
      if (!std::isfinite(v.real) || v.real != std::trunc(v.real) || v.real < lo || v.real > hi) return false;
      target = static_cast<std::int32_t>(v.real);
      return true;
    case Scalar::Kind::text: return false;
  }
  return false;
}

// A date's text, empty for no date; false when it is no calendar date.
bool date_of(const Scalar& v, std::string_view& text, std::int64_t& day) {
  if (!text_of(v, text)) return false;
  if (text.empty()) return true;
  const auto parsed = runtime::parse_iso_date(text);
  if (!parsed) return false;
  day = *parsed;
  return true;
}

bool read_date(DateField& target, const Scalar& v) {
  std::string_view text;
  std::int64_t day = 0;
  if (!date_of(v, text, day)) return false;
  target = text.empty() ? 0 : runtime::date_field(day);
  return true;
}

// A field of a record, read as its kind is read.
bool read_record_field(const outside::RecordField& field, void* record, const Scalar& v) {
  switch (field.kind) {
    case outside::FieldKind::text: {
      std::string_view text;
      if (!text_of(v, text) || !outside::field_refusal(text, field.capacity).empty()) return false;
      field.store_text(record, text);
      return true;
    }
    case outside::FieldKind::real: return read_real(field.real(record), v);
    case outside::FieldKind::int32: return read_int32(field.int32(record), v);
    case outside::FieldKind::date: return read_date(field.date(record), v);
  }
  return false;
}

// A field of a row: its name, and its reader on the row the events are
// filling.
struct EventField {
  std::string_view name;
  bool (*read)(void* row, const Scalar& v);
};

template <auto Member>
auto& member(void* row) {
  return static_cast<outside::record_of<Member>*>(row)->*Member;
}

template <auto Member>
bool text_member(void* r, const Scalar& v) {
  return read_text(member<Member>(r), v);
}
template <auto Member>
bool real_member(void* r, const Scalar& v) {
  return read_real(member<Member>(r), v);
}

bool ledger_date(void* r, const Scalar& v) {
  std::string_view text;
  std::int64_t day = 0;
  if (!date_of(v, text, day)) return false;
  if (!text.empty()) static_cast<LedgerRow*>(r)->FECHA = std::string(text);
  return true;
}

bool ledger_reference(void* r, const Scalar& v) {
  std::string_view text;
  if (!text_of(v, text) || !outside::field_refusal(text, LIBRecord{}.Ref.capacity).empty()) return false;
  static_cast<LedgerRow*>(r)->Ref = text;
  return true;
}

constexpr EventField setting_fields[] = {{"concept", text_member<&SettingRow::concept_code>},
                                         {"name", text_member<&SettingRow::name>},
                                         {"value", text_member<&SettingRow::value>}};

constexpr EventField balance_fields[] = {{"concept", text_member<&BalanceRow::concept_code>},
                                         {"loan", text_member<&BalanceRow::loan>},
                                         {"balance", real_member<&BalanceRow::balance>}};

constexpr EventField ledger_fields[] = {{"EMPLEADO", text_member<&LedgerRow::EMPLEADO>},
                                        {"N_Prestamo", text_member<&LedgerRow::N_Prestamo>},
                                        {"FECHA", ledger_date},
                                        {"Valor", real_member<&LedgerRow::Valor>},
                                        {"Vlr_Desc", real_member<&LedgerRow::Vlr_Desc>},
                                        {"Ref", ledger_reference}};

// A member of the case: one record (an object), rows (an array of objects)
// or the switches (an object of names and values).  `target` gives the
// record to fill, or a new row at the end of the case's rows.
struct CaseMember {
  enum class Shape { record, rows, switches };
  std::string_view name;
  Shape shape;
  std::span<const outside::RecordField> record_fields;
  std::span<const EventField> row_fields;
  void* (*target)(LoanCase& c);

  std::size_t field_count() const { return shape == Shape::record ? record_fields.size() : row_fields.size(); }
  std::string_view field_name(std::size_t i) const {
    return shape == Shape::record ? record_fields[i].member() : row_fields[i].name;
  }
  bool read(std::size_t i, void* target, const Scalar& v) const {
    return shape == Shape::record ? read_record_field(record_fields[i], target, v) : row_fields[i].read(target, v);
  }
};

template <std::size_t N>
constexpr CaseMember record(std::string_view name, const outside::RecordField (&fields)[N],
                            void* (*target)(LoanCase&)) {
  static_assert(N <= 32, "the fields met are kept as bits of one word");
  return {name, CaseMember::Shape::record, fields, {}, target};
}
template <std::size_t N>
constexpr CaseMember rows(std::string_view name, const EventField (&fields)[N], void* (*target)(LoanCase&)) {
  return {name, CaseMember::Shape::rows, {}, fields, target};
}

constexpr std::size_t ledger_member = 7;
constexpr CaseMember case_members[] = {
    record("msp", outside::msp_fields, [](LoanCase& c) -> void* { return &c.msp; }),
    record("cmp", outside::cmp_fields, [](LoanCase& c) -> void* { return &c.cmp; }),
    record("cpr", outside::cpr_fields, [](LoanCase& c) -> void* { return &c.cpr; }),
    record("tnm", outside::tnm_fields, [](LoanCase& c) -> void* { return &c.tnm; }),
    rows("settings", setting_fields, [](LoanCase& c) -> void* { return &c.settings.emplace_back(); }),
    {"switches", CaseMember::Shape::switches, {}, {}, nullptr},
    rows("balances", balance_fields, [](LoanCase& c) -> void* { return &c.balances.emplace_back(); }),
    rows("ledger", ledger_fields, [](LoanCase& c) -> void* { return &c.ledger->emplace_back(); })};
static_assert(case_members[ledger_member].shape == CaseMember::Shape::rows);

// Names match with ASCII case ignored, as the document reader matches them;
// a name with any other byte matches nothing.
bool same_name(std::string_view given, std::string_view name) {
  if (given.size() != name.size()) return false;
  const auto fold = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
  for (std::size_t i = 0; i < given.size(); ++i)
    if (fold(given[i]) != fold(name[i])) return false;
  return true;
}

// The parser's event handler.  Any event it does not expect where it comes
// stops the parse, and the case goes to the document reader.
class CaseEvents {
  using json = nlohmann::json;

 public:
  explicit CaseEvents(LoanCase& c) : case_(c) {}

  bool null() { return scalar(Scalar{}); }
  bool boolean(bool) { return false; }
  bool number_integer(std::int64_t v) { return scalar(Scalar{Scalar::Kind::integer, {}, v, 0, 0}); }
  bool number_unsigned(std::uint64_t v) { return scalar(Scalar{Scalar::Kind::whole_unsigned, {}, 0, v, 0}); }
  bool number_float(double v, std::string_view) { return scalar(Scalar{Scalar::Kind::real, {}, 0, 0, v}); }
  bool string(std::string_view v) { return scalar(Scalar{Scalar::Kind::text, v, 0, 0, 0}); }
  bool binary(json::binary_t&) { return false; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  bool start_object(std::size_t) {
    switch (place_) {
      case Place::before: place_ = Place::top; return true;
      case Place::top:
        if (member_ == nullptr || member_->shape == CaseMember::Shape::rows) return false;
        place_ = member_->shape == CaseMember::Shape::record ? Place::record : Place::switches;
        if (place_ == Place::record) open_object(member_->target(case_));
        return true;
      case Place::rows:
        place_ = Place::row;
        open_object(member_->target(case_));
        return true;
      default: return false;
    }
  }

  bool start_array(std::size_t) {
    if (place_ != Place::top || member_ == nullptr || member_->shape != CaseMember::Shape::rows) return false;
    place_ = Place::rows;
    return true;
  }

  bool key(std::string_view name) {
    switch (place_) {
      case Place::top: return top_key(name);
      case Place::record:
      case Place::row: return field_key(name);
      case Place::switches: switch_name_ = name; return true;
      default: return false;
    }
  }

  bool end_object() {
    switch (place_) {
      case Place::top: place_ = Place::after; return true;
      case Place::record: return member_done();
      case Place::row: place_ = Place::rows; return true;
      case Place::switches: return switches_done();
      default: return false;
    }
  }

  bool end_array() { return place_ == Place::rows && member_done(); }

  bool finished() const { return place_ == Place::after; }

 private:
  enum class Place { before, top, record, rows, row, switches, after };

  bool top_key(std::string_view name) {
    std::size_t i = 0;
    while (i < std::size(case_members) && !same_name(name, case_members[i].name)) ++i;
    if (i == std::size(case_members) || (members_seen_ & (1u << i))) return false;
    members_seen_ |= 1u << i;
    member_ = &case_members[i];
    return true;
  }

  // Fields mostly come in the order of the table, so the search starts at
  // the one after the field last met.
  bool field_key(std::string_view name) {
    const std::size_t count = member_->field_count();
    std::size_t i = next_field_;
    std::size_t tried = 0;
    for (; tried < count; ++tried, ++i) {
      if (i == count) i = 0;
      if (same_name(name, member_->field_name(i))) break;
    }
    if (tried == count || (fields_seen_ & (1u << i))) return false;
    fields_seen_ |= 1u << i;
    field_ = i;
    next_field_ = i + 1;
    return true;
  }

  void open_object(void* record) {
    record_ = record;
    fields_seen_ = 0;
    field_ = no_field;
    next_field_ = 0;
  }

  bool scalar(const Scalar& v) {
    switch (place_) {
      case Place::top:
        // A member given as null is left empty; a null ledger is no ledger table.
        if (member_ == nullptr || v.kind != Scalar::Kind::null) return false;
        if (member_ == &case_members[ledger_member]) case_.ledger.reset();
        member_ = nullptr;
        return true;
      case Place::record:
      case Place::row: {
        if (field_ == no_field || !member_->read(field_, record_, v)) return false;
        field_ = no_field;
        return true;
      }
      case Place::switches: {
        std::string_view value;
        if (!text_of(v, value)) return false;
        case_.switches.push_back({switch_name_, std::string(value)});
        return true;
      }
      default: return false;
    }
  }

  bool member_done() {
    place_ = Place::top;
    member_ = nullptr;
    return true;
  }

  // The document holds the switches in the order of their names, byte by
  // byte, and the world takes them in that order; a name given twice is
  // refused there.
  bool switches_done() {
    auto& switches = case_.switches;
    std::sort(switches.begin(), switches.end(), [](const SwitchRow& a, const SwitchRow& b) { return a.name < b.name; });
    const auto same = [](const SwitchRow& a, const SwitchRow& b) { return a.name == b.name; };
    if (std::adjacent_find(switches.begin(), switches.end(), same) != switches.end()) return false;
    return member_done();
  }

  LoanCase& case_;
  Place place_ = Place::before;
  const CaseMember* member_ = nullptr;  // the member whose value is being read
  std::uint32_t members_seen_ = 0;
  void* record_ = nullptr;  // the record or row being filled
  static constexpr std::size_t no_field = SIZE_MAX;
  std::size_t field_ = no_field;  // its field whose value comes next
  std::uint32_t fields_seen_ = 0;
  std::size_t next_field_ = 0;  // where the search for the next field starts
  std::string switch_name_;
};

}  // namespace

std::optional<LoanCase> read_case_from_events(std::string_view json_text) {
  LoanCase c;
  c.ledger.emplace();
  {
    CaseEvents events(c);
    switch (PlainJsonReader(json_text, events).scan()) {
      case PlainJsonScan::read:
        if (!events.finished()) return std::nullopt;
        return c;
      case PlainJsonScan::refused: return std::nullopt;
      case PlainJsonScan::not_plain: break;
    }
  }
  // Text the quick scanner leaves to the JSON library is read again from its
  // start, into a case of its own.
  c = LoanCase();
  c.ledger.emplace();
  CaseEvents events(c);
  if (!nlohmann::json::sax_parse(json_text, &events) || !events.finished()) return std::nullopt;
  return c;
}

}  // namespace host
