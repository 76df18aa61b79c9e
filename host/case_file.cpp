/*
 * Turns the JSON text of a case into a LoanCase, or throws a CaseError that says what is wrong
 * and, where it can, in which member. The text is first parsed whole into a document; parse_case
 * then walks it with read_object, which finds a reader for each member name in a table. The
 * readers write through references into the case being built, and the value converters beneath
 * them check type, range and form. Members left out keep what the LoanCase started with, and the
 * first bad value ends the reading.
 */
#include "host/case_file.h"

#include <nlohmann/json.hpp>
#include <strings.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>

#include "host/member_path.h"
#include "outside/day_numbers.h"
#include "outside/field_store.h"

namespace host {

namespace {

using nlohmann::json;

// Never returns, so a caller can use a value right after its check with no fallback branch. A
// message reads like "msp.I: must be a number, not text".
[[noreturn]] void fail(const std::string& member, const std::string& why) { throw CaseError(member + ": " + why); }

const char* kind_of(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "text";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    // The library keeps signed, unsigned and floating numbers as separate types; the messages need
    // one word for them.
    default: return "a number";
  }
}

// Text members: a JSON string, or null for empty text.
std::string text_value(const json& v, const std::string& member) {
  if (v.is_null()) return {};
  if (!v.is_string()) fail(member, std::string("must be text, not ") + kind_of(v));
  std::string s = v.get<std::string>();
  if (s.find('\0') != std::string::npos) fail(member, "holds a NUL character");
  return s;
}

template <typename Field>
void text_field(Field& field, const json& v, const std::string& member) {
  const std::string s = text_value(v, member);
  // An empty refusal means the text is accepted. The check comes before the assignment, so a
  // refused text never reaches the field.
  const std::string refusal = outside::field_refusal(s, Field::capacity);
  if (!refusal.empty()) fail(member, "'" + s + "' " + refusal);
  field = s;
}

double real_value(const json& v, const std::string& member) {
  if (v.is_null()) return 0;
  if (!v.is_number()) fail(member, std::string("must be a number, not ") + kind_of(v));
  const double d = v.get<double>();
  if (!std::isfinite(d)) fail(member, "is not a finite number");
  return d;
}

std::int32_t int32_value(const json& v, const std::string& member) {
  if (v.is_null()) return 0;
  if (!v.is_number()) fail(member, std::string("must be a whole number, not ") + kind_of(v));
  constexpr auto lo = std::numeric_limits<std::int32_t>::min();
  constexpr auto hi = std::numeric_limits<std::int32_t>::max();
  // The unsigned test must come first, because is_number_integer is true for unsigned values too.
  // Read as int64, 18446744073709551615 would turn into -1 and pass the range check below.
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(hi)) fail(member, v.dump() + " is out of the int32 range");
    return static_cast<std::int32_t>(v.get<std::uint64_t>());
  }
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n < lo || n > hi) fail(member, v.dump() + " is out of the int32 range");
    return static_cast<std::int32_t>(n);
  }
  // Numbers written with a fraction or exponent arrive here, as do integers too large for 64 bits.
  // 3.0 and 1e3 are taken as 3 and 1000, 2.5 is refused as not whole, and 1e20 is refused by the
  // range check.
  const double d = v.get<double>();
  if (!std::isfinite(d) || d != std::trunc(d)) fail(member, v.dump() + " is not a whole number");
  // This has to precede the cast: converting a double outside the int32 range is undefined
  // behaviour. Both limits are exact as doubles, so the comparison loses nothing.
  if (d < lo || d > hi) fail(member, v.dump() + " is out of the int32 range");
  return static_cast<std::int32_t>(d);
}

// Dates: "YYYY-MM-DD"; null or "" is no date.
std::optional<std::int64_t> date_value(const json& v, const std::string& member) {
  const std::string s = text_value(v, member);
  if (s.empty()) return std::nullopt;
  const auto day = runtime::parse_iso_date(s);
  if (!day) fail(member, "'" + s + "' is not a calendar date YYYY-MM-DD from 1801-01-01 to 9999-12-31");
  return day;
}

DateField date_field(const json& v, const std::string& member) {
  const auto day = date_value(v, member);
  // A missing date is stored as 0, whether it was given as null or as "".
  return day ? runtime::date_field(*day) : 0;
}

// Reads the members of a JSON object through a table of field readers;
// names match with ASCII case ignored, and an unknown or repeated name is
// an error.
using FieldReader = std::function<void(const json&, const std::string&)>;

// Makes "per_i" and "Per_I" one key, both when a reader is looked up and when a repeat is noticed.
struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

void read_object(const json& obj, const std::string& member,
                 const std::map<std::string, FieldReader, CaseInsensitiveLess>& readers) {
  // A null object counts as one with no members: no reader runs and the target keeps its values.
  if (obj.is_null()) return;
  if (!obj.is_object()) fail(member, std::string("must be an object, not ") + kind_of(obj));
  std::map<std::string, bool, CaseInsensitiveLess> seen;
  for (const auto& [key, value] : obj.items()) {
    const std::string name = member.empty() ? key : member + "." + key;
    auto it = readers.find(key);
    if (it == readers.end()) fail(name, member.empty() ? "unknown record" : "unknown field");
    // The document cannot hold the same spelling twice, so what this catches is two spellings of
    // one name, such as "Cuota" and "cuota". The first look-up adds the key as false.
    if (seen[key]) fail(name, "given twice");
    seen[key] = true;
    // The library keeps an object's members sorted by name, so of several bad members the one
    // reported is the first in that order, not the first in the text.
    it->second(value, name);
  }
}

template <typename Row>
std::vector<Row> read_rows(const json& arr, const std::string& member,
                           const std::function<std::map<std::string, FieldReader, CaseInsensitiveLess>(Row&)>& readers) {
  std::vector<Row> rows;
  if (arr.is_null()) return rows;
  if (!arr.is_array()) fail(member, std::string("must be an array, not ") + kind_of(arr));
  for (std::size_t i = 0; i < arr.size(); ++i) {
    const std::string name = member + "[" + std::to_string(i) + "]";
    // Checked here although read_object checks too, because read_object lets null pass: a null
    // element would otherwise become a row of default values.
    if (!arr[i].is_object()) fail(name, std::string("must be an object, not ") + kind_of(arr[i]));
    Row row;
    // The readers hold references into this local row, so their table is built anew for each
    // element and is gone before the row is moved into the vector.
    read_object(arr[i], name, readers(row));
    rows.push_back(std::move(row));
  }
  return rows;
}

// This and the helpers after it return a reader that keeps a reference to its target, so the
// target must outlive the table the reader sits in.
auto text_into(std::string& s) {
  return [&s](const json& v, const std::string& m) { s = text_value(v, m); };
}
auto real_into(double& d) {
  return [&d](const json& v, const std::string& m) { d = real_value(v, m); };
}
template <typename Field>
auto field_into(Field& f) {
  return [&f](const json& v, const std::string& m) { text_field(f, v, m); };
}
auto date_into(DateField& d) {
  return [&d](const json& v, const std::string& m) { d = date_field(v, m); };
}
auto int32_into(std::int32_t& n) {
  return [&n](const json& v, const std::string& m) { n = int32_value(v, m); };
}

void read_msp(MSPRecord& msp, const json& v) {
  read_object(v, "msp",
              {{"EMPLEADO", field_into(msp.EMPLEADO)},
               {"N_Prestamo", field_into(msp.N_Prestamo)},
               {"F_Inicio", date_into(msp.F_Inicio)},
               {"Vlr_Base", real_into(msp.Vlr_Base)},
               {"Amortizacion", int32_into(msp.Amortizacion)},
               {"Pag_Interes", field_into(msp.Pag_Interes)},
               {"I", real_into(msp.I)},
               {"Per_I", int32_into(msp.Per_I)},
               {"F_Ult_Dscto", date_into(msp.F_Ult_Dscto)},
               {"F_Ult_Int", date_into(msp.F_Ult_Int)},
               {"Cuota", real_into(msp.Cuota)},
               {"Prc_Adic", real_into(msp.Prc_Adic)},
               {"Tp_Dias", field_into(msp.Tp_Dias)}});
}

void read_cmp(CMPRecord& cmp, const json& v) {
  read_object(v, "cmp",
              {{"Cpto_K", field_into(cmp.Cpto_K)},
               {"Cpto_I", field_into(cmp.Cpto_I)},
               {"Vlr_I_Exc", real_into(cmp.Vlr_I_Exc)},
               {"Cpto_Adic", field_into(cmp.Cpto_Adic)},
               {"Vlr_Min_Adic", real_into(cmp.Vlr_Min_Adic)}});
}

void read_switches(std::vector<SwitchRow>& switches, const json& v) {
  if (v.is_null()) return;
  if (!v.is_object()) fail("switches", std::string("must be an object of names and values, not ") + kind_of(v));
  // Switch names are free, so there is no reader table and no unknown name. Case counts here: "A"
  // and "a" give two rows. A null value gives empty text.
  for (const auto& [name, value] : v.items())
    switches.push_back({name, text_value(value, "switches." + name)});
}

}  // namespace

LoanCase parse_case(std::string_view json_text) {
  // The parser is followed member by member, so that a number it cannot
  // hold (1e400) is named like any other bad value, and a member given twice
  // in one object is an error rather than the last one silently winning.
  MemberPath path;
  json doc;
  try {
    doc = json::parse(json_text, [&path](int, json::parse_event_t event, json& parsed) {
      return path.follow(event, parsed);
    });
  } catch (const json::out_of_range& e) {
    // out_of_range derives from json::exception, so it must be caught first. With 1e400 as the
    // rate, the message starts "msp.I: is not a finite number"; a bare number outside any member
    // is called "the case".
    fail(path.current().empty() ? "the case" : path.current(), std::string("is not a finite number: ") + e.what());
  } catch (const json::exception& e) {
    const std::string where = path.current().empty() ? "" : " (in " + path.current() + ")";
    throw CaseError(std::string("not JSON: ") + e.what() + where);
  }
  if (!path.repeated().empty()) fail(path.repeated(), "given twice");
  // Needed before read_object, which would take a top-level null for a case with no members.
  if (!doc.is_object()) throw CaseError(std::string("a case must be a JSON object, not ") + kind_of(doc));

  LoanCase c;
  // The ledger starts as present but empty, so a case that leaves the member out still has a
  // ledger table; an explicit null is what takes it away.
  c.ledger.emplace();
  read_object(doc, "",
              {{"msp", [&](const json& v, const std::string&) { read_msp(c.msp, v); }},
               {"cmp", [&](const json& v, const std::string&) { read_cmp(c.cmp, v); }},
               {"cpr",
                [&](const json& v, const std::string&) {
                  read_object(v, "cpr", {{"F_Ini", date_into(c.cpr.F_Ini)}, {"F_Fin", date_into(c.cpr.F_Fin)}});
                }},
               {"tnm",
                [&](const json& v, const std::string&) {
                  read_object(v, "tnm",
                              {{"Div_Adic", real_into(c.tnm.Div_Adic)},
                               {"Fac_Adic", real_into(c.tnm.Fac_Adic)},
                               {"Dias_Max", real_into(c.tnm.Dias_Max)}});
                }},
               {"settings",
                [&](const json& v, const std::string& m) {
                  c.settings = read_rows<SettingRow>(v, m, [](SettingRow& r) {
                    return std::map<std::string, FieldReader, CaseInsensitiveLess>{
                        {"concept", text_into(r.concept_code)}, {"name", text_into(r.name)}, {"value", text_into(r.value)}};
                  });
                }},
               {"switches", [&](const json& v, const std::string&) { read_switches(c.switches, v); }},
               {"balances",
                [&](const json& v, const std::string& m) {
                  c.balances = read_rows<BalanceRow>(v, m, [](BalanceRow& r) {
                    return std::map<std::string, FieldReader, CaseInsensitiveLess>{
                        {"concept", text_into(r.concept_code)}, {"loan", text_into(r.loan)}, {"balance", real_into(r.balance)}};
                  });
                }},
               {"ledger", [&](const json& v, const std::string& m) {
                  // Handled before read_rows, which would turn null into an empty list and so lose
                  // the difference between no table and no rows.
                  if (v.is_null()) {
                    c.ledger.reset();
                    return;
                  }
                  c.ledger = read_rows<LedgerRow>(v, m, [](LedgerRow& r) {
                    return std::map<std::string, FieldReader, CaseInsensitiveLess>{
                        {"EMPLEADO", text_into(r.EMPLEADO)},
                        {"N_Prestamo", text_into(r.N_Prestamo)},
                        {"FECHA",
                         [&r](const json& v, const std::string& m) {
                           // date_value serves only as the check: the row keeps the date as the
                           // text that was given. Null or "" leaves FECHA unset.
                           if (date_value(v, m)) r.FECHA = v.get<std::string>();
                         }},
                        {"Valor", real_into(r.Valor)},
                        {"Vlr_Desc", real_into(r.Vlr_Desc)},
                        {"Ref",
                         [&r](const json& v, const std::string& m) {
                           r.Ref = text_value(v, m);
                           // The row holds Ref as a plain string, yet it must still fit the Ref
                           // field of LIBRecord, so that field's capacity is the limit applied.
                           const std::string refusal = outside::field_refusal(r.Ref, LIBRecord{}.Ref.capacity);
                           if (!refusal.empty()) fail(m, "'" + r.Ref + "' " + refusal);
                         }}};
                  });
                }}});
  return c;
}

}  // namespace host
