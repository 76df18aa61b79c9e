#include "host/explain/loan_case_json.h"

#include <nlohmann/json.hpp>

#include "host/store/payroll_store.h"
#include "outside/runtime/day_numbers.h"

namespace host {

namespace {

using Json = nlohmann::ordered_json;

Json date(DateField field) {
  const std::int64_t day = runtime::day_number(field);
  return day <= 0 ? Json(nullptr) : Json(runtime::iso_date(day));
}

Json text(std::string_view s) { return Json(std::string(s)); }

Json msp_json(const MSPRecord& m) {
  return {{"EMPLEADO", text(m.EMPLEADO.view())},
          {"N_Prestamo", text(m.N_Prestamo.view())},
          {"F_Inicio", date(m.F_Inicio)},
          {"Vlr_Base", m.Vlr_Base},
          {"Amortizacion", m.Amortizacion},
          {"Pag_Interes", text(m.Pag_Interes.view())},
          {"I", m.I},
          {"Per_I", m.Per_I},
          {"F_Ult_Dscto", date(m.F_Ult_Dscto)},
          {"F_Ult_Int", date(m.F_Ult_Int)},
          {"Cuota", m.Cuota},
          {"Prc_Adic", m.Prc_Adic},
          {"Tp_Dias", text(m.Tp_Dias.view())}};
}

Json cmp_json(const CMPRecord& c) {
  return {{"Cpto_K", text(c.Cpto_K.view())},
          {"Cpto_I", text(c.Cpto_I.view())},
          {"Vlr_I_Exc", c.Vlr_I_Exc},
          {"Cpto_Adic", text(c.Cpto_Adic.view())},
          {"Vlr_Min_Adic", c.Vlr_Min_Adic}};
}

Json ledger_json(const std::optional<std::vector<LedgerRow>>& ledger) {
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
  for (const SwitchRow& s : c.switches) switches[s.name] = s.value;
  Json balances = Json::array();
  for (const BalanceRow& b : c.balances)
    balances.push_back({{"concept", b.concept_code}, {"loan", b.loan}, {"balance", b.balance}});
  const Json document = {
      {"msp", msp_json(c.msp)},
      {"cmp", cmp_json(c.cmp)},
      {"cpr", {{"F_Ini", date(c.cpr.F_Ini)}, {"F_Fin", date(c.cpr.F_Fin)}}},
      {"tnm", {{"Div_Adic", c.tnm.Div_Adic}, {"Fac_Adic", c.tnm.Fac_Adic}, {"Dias_Max", c.tnm.Dias_Max}}},
      {"settings", settings},
      {"switches", switches},
      {"balances", balances},
      {"ledger", ledger_json(c.ledger)}};
  try {
    return document.dump();
  } catch (const nlohmann::json::exception&) {
    throw StoreError("the loan's world holds text that is not UTF-8, which a case file cannot carry");
  }
}

}  // namespace host
