/*
 * Turns the JSON text of a loan case into a LoanCase, or throws a CaseError that says what is
 * wrong and, where it can, in which member. The quick event reader is tried first; when it yields
 * nothing, the text is parsed into a document that is then walked through tables pairing each
 * member name with its reader. The readers nest: case, record or rows, field, single value. Each
 * level extends the member path, such as settings[0].name, that a message shows. A null gives the
 * empty value of its kind: no text, zero, no date, no rows.
 */
#include "host/case/case_file.h"

#include <strings.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "host/case/case_events.h"
#include "host/case/member_path.h"
#include "outside/records/record_fields.h"
#include "outside/runtime/day_numbers.h"
#include "outside/runtime/field_store.h"
#include "outside/runtime/quoted_text.h"

namespace host {

namespace {

using nlohmann::json;

// Callers rely on this not returning: the code after a failed check goes straight on to use the
// value as the type just tested.
[[noreturn]] void fail(const std::string& member, const std::string& why) {
  throw CaseError(outside::shown_text(member) + ": " + why);
}

// The JSON library's message for a parse error ends with the token it last
// read, which may be a whole string of megabytes: that token is shown short.
std::string parse_error_text(const std::string& what) {
  // The token starts after this marker and ends before the closing quote. For a text ending in ";
  // last read: 'abc'" the length, size - 1 - token, is 3. Testing for the marker first also keeps
  // back() from being called on an empty string.
  static constexpr std::string_view last_read = "; last read: '";
  const std::size_t at = what.find(last_read);
  if (at == std::string::npos || what.back() != '\'') return what;
  const std::size_t token = at + last_read.size();
  return what.substr(0, at) +
         "; last read: " + outside::quoted_text(std::string_view(what).substr(token, what.size() - 1 - token));
}

const char* kind_of(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "text";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    // Signed, unsigned and floating-point values are separate types in the library; all of them
    // are shown as a number.
    default: return "a number";
  }
}

// Text members: a JSON string, or null for empty text.  The view is of the
// parsed document's own string.
std::string_view text_view(const json& v, const std::string& member) {
  if (v.is_null()) return {};
  if (!v.is_string()) fail(member, std::string("must be text, not ") + kind_of(v));
  // Taken by reference, because the returned view must point into the document; a copy made here
  // would be gone when the function returns.
  const std::string& s = v.get_ref<const std::string&>();
  if (s.find('\0') != std::string::npos) fail(member, "holds a NUL character");
  return s;
}

// Copies the text, so that a row can outlive the parsed document.
std::string text_value(const json& v, const std::string& member) { return std::string(text_view(v, member)); }

double real_value(const json& v, const std::string& member) {
  if (v.is_null()) return 0;
  if (!v.is_number()) fail(member, std::string("must be a number, not ") + kind_of(v));
  // Whole numbers are accepted too; one beyond 2^53 may be rounded to the nearest double.
  const double d = v.get<double>();
  if (!std::isfinite(d)) fail(member, "is not a finite number");
  return d;
}

std::int32_t int32_value(const json& v, const std::string& member) {
  if (v.is_null()) return 0;
  if (!v.is_number()) fail(member, std::string("must be a whole number, not ") + kind_of(v));
  constexpr auto lo = std::numeric_limits<std::int32_t>::min();
  constexpr auto hi = std::numeric_limits<std::int32_t>::max();
  // The parser stores 12 as unsigned, -12 as signed and 12.0 or 1.2e1 as a double, hence three
  // branches. The unsigned one has to come first, because is_number_integer() is also true for
  // unsigned values: 18446744073709551615 read as int64 would turn into -1 and pass the range
  // test.
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(hi)) fail(member, v.dump() + " is out of the int32 range");
    return static_cast<std::int32_t>(v.get<std::uint64_t>());
  }
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n < lo || n > hi) fail(member, v.dump() + " is out of the int32 range");
    return static_cast<std::int32_t>(n);
  }
  const double d = v.get<double>();
  if (!std::isfinite(d) || d != std::trunc(d)) fail(member, v.dump() + " is not a whole number");
  // The range is tested before the cast, since converting a double that does not fit an int32 is
  // undefined. 2147483647.0 passes, 2147483648.0 is refused, and 3.5 has already failed the test
  // for a whole number.
  if (d < lo || d > hi) fail(member, v.dump() + " is out of the int32 range");
  return static_cast<std::int32_t>(d);
}

// Dates: "YYYY-MM-DD"; null or "" is no date.
std::optional<std::int64_t> date_value(const json& v, const std::string& member) {
  const std::string s = text_value(v, member);
  // No date is kept apart from a day number here; the caller decides how to store it.
  if (s.empty()) return std::nullopt;
  const auto day = runtime::parse_iso_date(s);
  if (!day) fail(member, outside::quoted_text(s) + " is not a calendar date YYYY-MM-DD from 1801-01-01 to 9999-12-31");
  return day;
}

// Reads the members of a JSON object through a table of `count` fields;
// names match with ASCII case ignored, and an unknown or repeated name is
// an error.  `name_of(i)` is the name of field i; `read(i, value, member)`
// reads it.
template <typename NameOf, typename Read>
void read_members(const json& obj, const std::string& member, std::size_t count, NameOf name_of, Read read) {
  // A null object counts as one without members, so the target keeps the values it already has.
  if (obj.is_null()) return;
  if (!obj.is_object()) fail(member, std::string("must be an object, not ") + kind_of(obj));
  // One bit for each field of the table. Shifting by 32 or more would be undefined, which is why
  // the callers assert at most 32 fields.
  std::uint32_t seen = 0;
  // The object is a map sorted by key, so of several bad members the first by name is reported,
  // not the first in the text.
  for (const auto& [key, value] : obj.get_ref<const json::object_t&>()) {
    // The case itself has an empty path, which gives "msp" rather than ".msp" at the top.
    const std::string name = member.empty() ? key : member + "." + key;
    // A key is compared up to a NUL it holds, as the C library compares it.
    const std::string_view given(key.c_str());
    // Sizes are compared first, so strncasecmp never reads past the end of a table name, which
    // need not end in a NUL.
    std::size_t i = 0;
    while (i < count &&
           !(given.size() == name_of(i).size() && strncasecmp(given.data(), name_of(i).data(), given.size()) == 0))
      ++i;
    if (i == count) fail(name, member.empty() ? "unknown record" : "unknown field");
    // The document holds one value for each exact key, so the repeats caught here are names that
    // differ but match the same field, such as msp and MSP.
    if (seen & (std::uint32_t{1} << i)) fail(name, "given twice");
    seen |= std::uint32_t{1} << i;
    read(i, value, name);
  }
}

// The readers of the host's rows and of the case's members: one reader a
// field, built once, at compile time.
template <typename Record>
struct FieldReader {
  std::string_view name;
  // A plain function pointer, so that function templates and lambdas without captures fit and the
  // tables can be constexpr. `member` is the full path, used for messages.
  void (*read)(Record& record, const json& value, const std::string& member);
};

// The table's size is deduced, so adding a reader to a table needs no count changed elsewhere.
template <typename Record, std::size_t N>
void read_object(const json& obj, const std::string& member, Record& record, const FieldReader<Record> (&readers)[N]) {
  static_assert(N <= 32, "the members met are kept as bits of one word");
  read_members(
      obj, member, N, [&](std::size_t i) { return readers[i].name; },
      [&](std::size_t i, const json& value, const std::string& name) { readers[i].read(record, value, name); });
}

// A field of a record, read as its kind is read.
void read_record_field(const outside::RecordField& field, void* record, const json& v, const std::string& member) {
  switch (field.kind) {
    case outside::FieldKind::text: {
      const std::string_view s = text_view(v, member);
      // An empty refusal means that the text fits the field; otherwise it is the end of the
      // message, after the quoted value. The test comes before the store, so a refused text never
      // reaches the record.
      const std::string refusal = outside::field_refusal(s, field.capacity);
      if (!refusal.empty()) fail(member, outside::quoted_text(s) + " " + refusal);
      field.store_text(record, s);
      return;
    }
    case outside::FieldKind::real: field.real(record) = real_value(v, member); return;
    case outside::FieldKind::int32: field.int32(record) = int32_value(v, member); return;
    case outside::FieldKind::date: {
      const auto day = date_value(v, member);
      // A record marks a missing date with 0.
      field.date(record) = day ? runtime::date_field(*day) : 0;
      return;
    }
  }
}

// `record` must be of the type that `fields` describes: through the void pointer the compiler
// cannot check the pair.
template <std::size_t N>
void read_record(const json& obj, const std::string& member, void* record, const outside::RecordField (&fields)[N]) {
  static_assert(N <= 32, "the members met are kept as bits of one word");
  read_members(
      obj, member, N, [&](std::size_t i) { return fields[i].member(); },
      [&](std::size_t i, const json& value, const std::string& name) {
        read_record_field(fields[i], record, value, name);
      });
}

template <typename Row, std::size_t N>
std::vector<Row> read_rows(const json& arr, const std::string& member, const FieldReader<Row> (&readers)[N]) {
  std::vector<Row> rows;
  if (arr.is_null()) return rows;
  if (!arr.is_array()) fail(member, std::string("must be an array, not ") + kind_of(arr));
  rows.reserve(arr.size());
  for (std::size_t i = 0; i < arr.size(); ++i) {
    const std::string name = member + "[" + std::to_string(i) + "]";
    // Tested here because read_members takes null for an object without members; a null in the
    // array would otherwise add an empty row.
    if (!arr[i].is_object()) fail(name, std::string("must be an object, not ") + kind_of(arr[i]));
    read_object(arr[i], name, rows.emplace_back(), readers);
  }
  return rows;
}

// The readers of one field, named by the field's member pointer.
template <auto Member>
void text_member(outside::record_of<Member>& r, const json& v, const std::string& m) {
  r.*Member = text_value(v, m);
}
template <auto Member>
void real_member(outside::record_of<Member>& r, const json& v, const std::string& m) {
  r.*Member = real_value(v, m);
}

// The names in the row tables also stand in the event reader's tables. A field added only here
// still works, through the second reading; one added only there would be accepted by the quick
// reader although this one refuses it.
constexpr FieldReader<SettingRow> setting_fields[] = {{"concept", text_member<&SettingRow::concept_code>},
                                                      {"name", text_member<&SettingRow::name>},
                                                      {"value", text_member<&SettingRow::value>}};

constexpr FieldReader<BalanceRow> balance_fields[] = {{"concept", text_member<&BalanceRow::concept_code>},
                                                      {"loan", text_member<&BalanceRow::loan>},
                                                      {"balance", real_member<&BalanceRow::balance>}};

void ledger_date(LedgerRow& r, const json& v, const std::string& m) {
  // The date is checked but its text is stored as given. Null or "" leaves FECHA as the new row
  // has it.
  if (date_value(v, m)) r.FECHA = v.get<std::string>();
}

void ledger_reference(LedgerRow& r, const json& v, const std::string& m) {
  r.Ref = text_value(v, m);
  // The limit is the capacity of the Ref field in LIBRecord, so a reference too long for that
  // field is refused while its member can still be named.
  const std::string refusal = outside::field_refusal(r.Ref, LIBRecord{}.Ref.capacity);
  if (!refusal.empty()) fail(m, outside::quoted_text(r.Ref) + " " + refusal);
}

constexpr FieldReader<LedgerRow> ledger_fields[] = {{"EMPLEADO", text_member<&LedgerRow::EMPLEADO>},
                                                    {"N_Prestamo", text_member<&LedgerRow::N_Prestamo>},
                                                    {"FECHA", ledger_date},
                                                    {"Valor", real_member<&LedgerRow::Valor>},
                                                    {"Vlr_Desc", real_member<&LedgerRow::Vlr_Desc>},
                                                    {"Ref", ledger_reference}};

void read_switches(std::vector<SwitchRow>& switches, const json& v) {
  if (v.is_null()) return;
  if (!v.is_object()) fail("switches", std::string("must be an object of names and values, not ") + kind_of(v));
  // Switch names are free, so there is no table and no unknown name. They arrive sorted byte by
  // byte, and names that differ only in case stay separate switches.
  for (const auto& [name, value] : v.items()) switches.push_back({name, text_value(value, "switches." + name)});
}

// The records of a case; the rows are named by the member as the case spells it.
constexpr FieldReader<LoanCase> case_records[] = {
    {"msp", [](LoanCase& c, const json& v, const std::string&) { read_record(v, "msp", &c.msp, outside::msp_fields); }},
    {"cmp", [](LoanCase& c, const json& v, const std::string&) { read_record(v, "cmp", &c.cmp, outside::cmp_fields); }},
    {"cpr", [](LoanCase& c, const json& v, const std::string&) { read_record(v, "cpr", &c.cpr, outside::cpr_fields); }},
    {"tnm", [](LoanCase& c, const json& v, const std::string&) { read_record(v, "tnm", &c.tnm, outside::tnm_fields); }},
    {"settings",
     [](LoanCase& c, const json& v, const std::string& m) { c.settings = read_rows(v, m, setting_fields); }},
    {"switches", [](LoanCase& c, const json& v, const std::string&) { read_switches(c.switches, v); }},
    {"balances",
     [](LoanCase& c, const json& v, const std::string& m) { c.balances = read_rows(v, m, balance_fields); }},
    {"ledger", [](LoanCase& c, const json& v, const std::string& m) {
       // Null means that there is no ledger table, while an empty array means a table without
       // rows.
       if (v.is_null())
         c.ledger.reset();
       else
         c.ledger = read_rows(v, m, ledger_fields);
     }}};

}  // namespace

LoanCase parse_case(std::string_view json_text) {
  // When the quick reader gives up, whatever it had filled is dropped and the text is read again
  // from its start.
  if (std::optional<LoanCase> c = read_case_from_events(json_text)) return std::move(*c);
  return parse_case_document(json_text);
}

LoanCase parse_case_document(std::string_view json_text) {
  // The parser is followed member by member, so that a number it cannot
  // hold (1e400) is named like any other bad value, and a member given twice
  // in one object is an error rather than the last one silently winning.
  json doc;
  // The path handler fills `doc` as the parser runs, so `doc` is declared first and outlives it.
  MemberPath path(doc);
  try {
    json::sax_parse(json_text, &path);
  } catch (const json::out_of_range& e) {
    // out_of_range derives from json::exception, so its handler must stay ahead of the general
    // one; otherwise 1e400 would be reported as text that is not JSON.
    fail(path.current().empty() ? "the case" : path.current(), std::string("is not a finite number: ") + e.what());
  } catch (const json::exception& e) {
    const std::string where = path.current().empty() ? "" : " (in " + outside::shown_text(path.current()) + ")";
    throw CaseError("not JSON: " + parse_error_text(e.what()) + where);
  }
  // Checked before any member is read, because `doc` can no longer show that a key came twice.
  if (!path.repeated().empty()) fail(path.repeated(), "given twice");
  if (!doc.is_object()) throw CaseError(std::string("a case must be a JSON object, not ") + kind_of(doc));

  LoanCase c;
  // A case that does not mention the ledger gets an empty table, so the ledger has to exist before
  // the members are read.
  c.ledger.emplace();
  read_object(doc, "", c, case_records);
  return c;
}

}  // namespace host
