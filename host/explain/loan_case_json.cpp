/*
 * Turns a loan's records and the rows its run looked up into one JSON document. The four records
 * go through record_json, which walks a field table and picks the JSON form by field kind, while
 * the looked-up rows are laid out by hand. The parts are assembled in loan_case_json and
 * serialised in one go, and only there does text that JSON cannot hold come to light.
 */
#include "host/explain/loan_case_json.h"

#include <nlohmann/json.hpp>

#include "host/store/payroll_store.h"
#include "outside/records/record_fields.h"
#include "outside/runtime/day_numbers.h"

namespace host {

namespace {

using Json = nlohmann::ordered_json;

// A day number of zero or below becomes null, so an unset date is not written as a calendar day.
Json date(DateField field) {
  const std::int64_t day = runtime::day_number(field);
  return day <= 0 ? Json(nullptr) : Json(runtime::iso_date(day));
}

Json text(std::string_view s) { return Json(std::string(s)); }

// A record's members in the order of its table, under the names a case
// file gives them.
template <std::size_t N>
Json record_json(const outside::RecordField (&fields)[N], const void* record) {
  Json members = Json::object();
  for (const outside::RecordField& f : fields) {
    // The reference is good only until the next member is inserted, since an ordered_json object
    // keeps its members in a vector that may move.
    Json& member = members[std::string(f.member())];
    switch (f.kind) {
      case outside::FieldKind::text: member = text(f.text(record)); break;
      case outside::FieldKind::real: member = f.real(record); break;
      case outside::FieldKind::int32: member = f.int32(record); break;
      case outside::FieldKind::date: member = date(f.date(record)); break;
    }
  }
  return members;
}

Json ledger_json(const std::optional<std::vector<LedgerRow>>& ledger) {
  // Null means there is no ledger; a ledger that gave no rows becomes an empty array instead.
  if (!ledger) return nullptr;
  Json rows = Json::array();
  for (const LedgerRow& r : *ledger)
    rows.push_back({{"EMPLEADO", r.EMPLEADO},
                    {"N_Prestamo", r.N_Prestamo},
                    {"FECHA", r.FECHA ? Json(*r.FECHA) : Json(nullptr)},
                    {"Valor", r.Valor},
                    {"Vlr_Desc", r.Vlr_Desc},
                    {"Ref", r.Ref}});
  return rows;
}

}  // namespace

std::string loan_case_json(const LoanCase& c) {
  Json settings = Json::array();
  for (const SettingRow& s : c.settings)
    settings.push_back({{"concept", s.concept_code}, {"name", s.name}, {"value", s.value}});
  Json switches = Json::object();
  // Keyed by name, so of two rows with one name the later value stays.
  for (const SwitchRow& s : c.switches) switches[s.name] = s.value;
  Json balances = Json::array();
  for (const BalanceRow& b : c.balances)
    balances.push_back({{"concept", b.concept_code}, {"loan", b.loan}, {"balance", b.balance}});
  const Json document = {{"msp", record_json(outside::msp_fields, &c.msp)},
                         {"cmp", record_json(outside::cmp_fields, &c.cmp)},
                         {"cpr", record_json(outside::cpr_fields, &c.cpr)},
                         {"tnm", record_json(outside::tnm_fields, &c.tnm)},
                         {"settings", settings},
                         {"switches", switches},
                         {"balances", balances},
                         {"ledger", ledger_json(c.ledger)}};
  // Building the document accepts any bytes; dump() is what checks the encoding and throws.
  try {
    return document.dump();
  } catch (const nlohmann::json::exception&) {
    throw StoreError("the loan's world holds text that is not UTF-8, which a case file cannot carry");
  }
}

}  // namespace host
