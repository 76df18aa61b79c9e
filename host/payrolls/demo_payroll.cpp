#include "host/payrolls/demo_payroll.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/payrolls/payroll_draws.h"
#include "outside/runtime/day_numbers.h"

namespace host {

namespace {

constexpr int employees = 130;

DateField date(int year, int month, int day) { return runtime::date_field(runtime::day_number_of(year, month, day)); }
DateField days_after(DateField from, int days) { return runtime::date_field(runtime::day_number(from) + days); }

// One kind of loan: its concept set and the range of its loans' terms.
struct LoanKind {
  const char* concept_set;
  const char* number_prefix;
  CMPRecord cmp;
  int installment_lo, installment_hi;  // thousands
  double rate_lo, rate_hi;             // percent: a year, or a period for method F
  int base_lo, base_hi;                // millions: the asset the additional charge insures
  double charge_percent;
};

LoanKind kind(const char* id, const char* prefix, const char* capital, const char* interest, double excluded,
              const char* charge, double charge_minimum, int lo, int hi, double rate_lo, double rate_hi, int base_lo,
              int base_hi, double charge_percent) {
  LoanKind k{id, prefix, {}, lo, hi, rate_lo, rate_hi, base_lo, base_hi, charge_percent};
  k.cmp.Cpto_K = capital;
  k.cmp.Cpto_I = interest;
  k.cmp.Vlr_I_Exc = excluded;
  k.cmp.Cpto_Adic = charge;
  k.cmp.Vlr_Min_Adic = charge_minimum;
  return k;
}

const LoanKind kinds[] = {
    // Housing: day-count interest, insurance on the home, traced.
    kind("VIVIENDA", "VIV", "KVIV", "IVIV", 0, "SVIV", 20000000, 400, 1200, 11, 15, 80, 250, 0.45),
    // Vehicle: period-day interest (N), installment verification with the
    // count of overdue installments, insurance on the vehicle.
    kind("VEHICULO", "VEH", "KVEH", "IVEH", 0, "SVEH", 0, 250, 700, 16, 22, 40, 120, 0.6),
    // Free purpose: a flat rate per period (F).
    kind("LIBRE", "LIB", "KLIB", "ILIB", 0, "", 0, 50, 300, 1.2, 2.2, 0, 0, 0),
    // Education: day-count interest on the balance above an excluded amount,
    // installment verification without the overdue count.
    kind("EDUCACION", "EDU", "KEDU", "IEDU", 200000, "", 0, 100, 400, 9, 13, 0, 0, 0),
    // Hardship: capital only.
    kind("CALAMIDAD", "CAL", "KCAL", "", 0, "", 0, 30, 150, 0, 0, 0, 0, 0),
};

void add_concept_sets(PayrollLoader& loader) {
  for (const LoanKind& k : kinds) loader.add_concept_set(k.concept_set, k.cmp);
  const SettingRow settings[] = {
      {"KVIV", "Msp:DEBUG", "S"},           {"IVIV", "MSP:DebugInt", "S"},  {"KVEH", "Msp:VerificaPag", "S"},
      {"KVEH", "Msp:CuotasAtrasadas", "S"}, {"IVEH", "MSP:TpCalcInt", "N"}, {"ILIB", "MSP:TpCalcInt", "F"},
      {"KEDU", "Msp:VerificaPag", "S"},
  };
  for (const SettingRow& s : settings) loader.add_setting(s);
  loader.add_switch({"MSPDEBUGINT", "0"});
}

double rate(PayrollDraws& d, const LoanKind& k) {
  return k.rate_lo + (k.rate_hi - k.rate_lo) * d.between(0, 100) / 100.0;
}

void add_loan(PayrollLoader& loader, PayrollDraws& d, const LoanKind& k, const std::string& employee, int serial) {
  char number[24];
  std::snprintf(number, sizeof number, "%s-%04d", k.number_prefix, serial);

  MSPRecord m;
  m.EMPLEADO = employee;
  m.N_Prestamo = number;
  m.F_Inicio = days_after(date(2019, 1, 1), d.between(0, 4 * 365));
  m.Vlr_Base = k.base_hi > 0 ? d.between(k.base_lo, k.base_hi) * 1e6 : 0;
  m.Amortizacion = d.chance(80) ? 30 : 15;
  const bool interest = k.cmp.Cpto_I.view().size() > 0;
  m.Pag_Interes = !interest ? "" : d.chance(75) ? "A" : d.chance(70) ? "V" : "";
  m.I = interest ? rate(d, k) : 0;
  m.Per_I = d.chance(75) ? 30 : d.chance(50) ? 0 : 90;
  // The last deduction and interest dates lie before the periods, some long
  // enough ago that installments are overdue; new loans have none yet.
  const DateField january_end = date(2023, 1, 31);
  m.F_Ult_Dscto = d.chance(10) ? 0 : days_after(january_end, d.chance(80) ? -d.between(0, 20) : -d.between(30, 120));
  m.F_Ult_Int = d.chance(10) ? 0 : days_after(january_end, d.chance(85) ? -d.between(0, 31) : -d.between(32, 90));
  m.Cuota = d.between(k.installment_lo, k.installment_hi) * 1000.0;
  m.Prc_Adic = k.charge_percent;
  m.Tp_Dias = d.chance(60) ? "J" : "C";
  loader.add_loan(m, k.concept_set);

  // The balance: usually many installments, sometimes less than one, and
  // now and then nothing left (no balance row at all).
  if (!d.chance(3)) {
    const double balance = d.chance(8) ? m.Cuota * 0.4 : m.Cuota * d.between(3, 36);
    loader.add_balance({std::string(k.cmp.Cpto_K.view()), number, balance});
  }

  // Ledger rows: payments already recorded against the loan, with a receipt
  // reference; a row without one, or with no positive amount, counts nothing.
  if (d.chance(25)) {
    for (int i = 0, n = d.between(1, 3); i < n; ++i) {
      LedgerRow row;
      row.EMPLEADO = employee;
      row.N_Prestamo = number;
      // One draw per statement: C++ leaves the order of a call's arguments open.
      const int month = d.between(1, 3);
      const int day_of_month = d.between(1, 28);
      char day[16];
      std::snprintf(day, sizeof day, "2023-%02d-%02d", month, day_of_month);
      row.FECHA = day;
      row.Valor = d.between(1, 20) * 50000.0;
      row.Vlr_Desc = d.chance(20) ? 25000.0 : 0;
      char receipt[16];
      std::snprintf(receipt, sizeof receipt, "REC-%05d", d.between(1, 99999));
      row.Ref = d.chance(10) ? "" : receipt;
      loader.add_ledger_row(row);
    }
  }
}

}  // namespace

void fill_demo_payroll(PayrollLoader& loader) {
  add_concept_sets(loader);
  add_demo_periods(loader);
  PayrollDraws d(20230301);  // the sample payroll is the same every time
  int serial[std::size(kinds)] = {};
  for (int e = 1; e <= employees; ++e) {
    char employee[16];
    std::snprintf(employee, sizeof employee, "E%04d", e);
    // One to three loans of different kinds.
    const int first = d.between(0, static_cast<int>(std::size(kinds)) - 1);
    for (int i = 0, n = d.between(1, 3); i < n; ++i) {
      const std::size_t k = static_cast<std::size_t>(first + i * 2) % std::size(kinds);
      add_loan(loader, d, kinds[k], employee, ++serial[k]);
    }
  }
}

void add_demo_periods(PayrollLoader& loader) {
  CPRRecord february;
  february.F_Ini = date(2023, 2, 1);
  february.F_Fin = date(2023, 2, 28);
  loader.add_period("2023-02", february);
  CPRRecord march;
  march.F_Ini = date(2023, 3, 1);
  march.F_Fin = date(2023, 3, 31);
  loader.add_period("2023-03", march);
  TNMRecord monthly;
  monthly.Div_Adic = 30;
  monthly.Fac_Adic = 1;
  monthly.Dias_Max = 30;
  loader.add_payroll_type("M", monthly);
}

}  // namespace host
