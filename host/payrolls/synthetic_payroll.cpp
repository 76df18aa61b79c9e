#include "host/payrolls/synthetic_payroll.h"

#include <cstdio>
#include <string>

#include "host/payrolls/demo_payroll.h"
#include "host/payrolls/payroll_draws.h"
#include "outside/runtime/day_numbers.h"

namespace host {

namespace {

DateField date(int year, int month, int day) { return runtime::date_field(runtime::day_number_of(year, month, day)); }
DateField days_after(DateField from, int days) { return runtime::date_field(runtime::day_number(from) + days); }

// One kind of loan: its concept set, the settings of its concepts, how
// often it occurs and the range of its loans' terms.
struct LoanKind {
  const char* concept_set;
  const char* number_prefix;
  int percent;  // of the loans
  const char* capital;
  const char* interest;
  double excluded;
  const char* charge;
  double charge_minimum;
  SettingRow settings[4];
  int installment_lo, installment_hi;  // thousands
  int rate_lo, rate_hi;                // hundredths of a percent: a year, or a period for method F
  int base_lo, base_hi;                // millions: the asset the additional charge insures
  double charge_percent;
};

const LoanKind kinds[] = {
    // Day-count interest and a charge, traced.
    {"DIA",
     "DIA",
     15,
     "KD",
     "ID",
     0,
     "AD",
     0,
     {{"KD", "Msp:DEBUG", "S"}, {"ID", "MSP:DebugInt", "S"}, {}, {}},
     300,
     1200,
     1100,
     1500,
     60,
     250,
     0.45},
    // Day-count interest above an excluded amount, installment verification.
    {"DIAX",
     "DXC",
     15,
     "KX",
     "IX",
     200000,
     "",
     0,
     {{"KX", "Msp:VerificaPag", "S"}, {}, {}, {}},
     100,
     400,
     900,
     1300,
     0,
     0,
     0},
    // Period-day interest, verification with the overdue count, a charge
    // only above a minimum base.
    {"PERIODO",
     "PER",
     15,
     "KN",
     "IN",
     0,
     "AN",
     20000000,
     {{"KN", "Msp:VerificaPag", "S"}, {"KN", "Msp:CuotasAtrasadas", "S"}, {"IN", "MSP:TpCalcInt", "N"}, {}},
     250,
     700,
     1600,
     2200,
     10,
     120,
     0.6},
    // A flat rate per period.
    {"FIJA", "FIJ", 15, "KF", "IF", 0, "", 0, {{"IF", "MSP:TpCalcInt", "F"}, {}, {}, {}}, 50, 300, 120, 220, 0, 0, 0},
    // A flat rate with verification, traced.
    {"FIJAV",
     "FJV",
     10,
     "KV",
     "IV",
     0,
     "",
     0,
     {{"KV", "Msp:DEBUG", "S"},
      {"KV", "Msp:VerificaPag", "S"},
      {"IV", "MSP:TpCalcInt", "F"},
      {"IV", "MSP:DebugInt", "S"}},
     50,
     300,
     100,
     200,
     0,
     0,
     0},
    // Capital only.
    {"CAPITAL", "CAP", 10, "KC", "", 0, "", 0, {{}, {}, {}, {}}, 30, 150, 0, 0, 0, 0, 0},
    // Capital and a charge, no interest.
    {"SEGURO", "SEG", 10, "KA", "", 0, "AA", 0, {{}, {}, {}, {}}, 100, 500, 0, 0, 30, 90, 0.3},
    // Settings keyed in other letter cases and with trailing blanks.
    {"MIXTA",
     "MIX",
     10,
     "KB",
     "IB",
     0,
     "",
     0,
     {{"kb  ", "msp:verificapag", "s"}, {"ib", "MSP:TPCALCINT ", "n "}, {}, {}},
     100,
     600,
     1000,
     1800,
     0,
     0,
     0},
};

// The kind of a loan by a draw of 1..100, in the percentages above.
const LoanKind& kind_of_draw(int draw) {
  for (const LoanKind& k : kinds) {
    if (draw <= k.percent) return k;
    draw -= k.percent;
  }
  return kinds[0];
}

void add_concept_sets(PayrollLoader& loader) {
  for (const LoanKind& k : kinds) {
    CMPRecord cmp;
    cmp.Cpto_K = k.capital;
    cmp.Cpto_I = k.interest;
    cmp.Vlr_I_Exc = k.excluded;
    cmp.Cpto_Adic = k.charge;
    cmp.Vlr_Min_Adic = k.charge_minimum;
    loader.add_concept_set(k.concept_set, cmp);
    for (const SettingRow& s : k.settings)
      if (!s.name.empty()) loader.add_setting(s);
  }
  loader.add_switch({"MSPDEBUGINT", "0"});
}

// The sample payroll's periods and monthly type, and a fortnightly type.
void add_periods(PayrollLoader& loader) {
  add_demo_periods(loader);
  TNMRecord fortnightly;
  fortnightly.Div_Adic = 15;
  fortnightly.Fac_Adic = 0.5;
  fortnightly.Dias_Max = 15;
  loader.add_payroll_type("Q", fortnightly);
}

class SyntheticLoans {
 public:
  SyntheticLoans(PayrollLoader& loader, std::uint64_t seed) : loader_(loader), d_(seed) {}

  void add(const std::string& employee, std::int64_t serial) {
    const LoanKind& k = kind_of_draw(d_.between(1, 100));
    char number[24];
    std::snprintf(number, sizeof number, "%s-%08lld", k.number_prefix, static_cast<long long>(serial));
    const MSPRecord m = loan(k, employee, number);
    loader_.add_loan(m, k.concept_set);
    // The balance: usually many installments, sometimes less than one, and
    // now and then nothing left (no balance row at all).
    if (!d_.chance(3)) {
      const double balance = d_.chance(8) ? m.Cuota * 0.4 : m.Cuota * d_.between(3, 36);
      loader_.add_balance({k.capital, number, balance});
    }
    for (int i = 0, n = d_.between(3, 7); i < n; ++i) add_ledger_row(employee, number);
  }

 private:
  MSPRecord loan(const LoanKind& k, const std::string& employee, const char* number) {
    MSPRecord m;
    m.EMPLEADO = employee;
    m.N_Prestamo = number;
    m.F_Inicio = days_after(date(2018, 1, 1), d_.between(0, 5 * 365));
    m.Vlr_Base = k.base_hi > 0 ? d_.between(k.base_lo, k.base_hi) * 1e6 : 0;
    m.Amortizacion = d_.chance(75) ? 30 : d_.chance(70) ? 15 : 7;
    const bool interest = *k.interest != '\0';
    m.Pag_Interes = !interest ? "" : d_.chance(65) ? "A" : d_.chance(70) ? "V" : "";
    m.I = interest ? d_.between(k.rate_lo, k.rate_hi) / 100.0 : 0;
    m.Per_I = d_.chance(70) ? 30 : d_.chance(50) ? 15 : d_.chance(50) ? 0 : 90;
    // The last deduction and interest dates lie before the periods, some long
    // enough ago that installments are overdue; new loans have none yet.
    const DateField january_end = date(2023, 1, 31);
    m.F_Ult_Dscto =
        d_.chance(8) ? 0 : days_after(january_end, d_.chance(80) ? -d_.between(0, 20) : -d_.between(30, 150));
    m.F_Ult_Int = d_.chance(8) ? 0 : days_after(january_end, d_.chance(85) ? -d_.between(0, 31) : -d_.between(32, 120));
    m.Cuota = d_.between(k.installment_lo, k.installment_hi) * 1000.0;
    m.Prc_Adic = k.charge_percent;
    m.Tp_Dias = d_.chance(60) ? "J" : "C";
    return m;
  }

  // A payment the ledger records against the loan: with a receipt reference
  // (or none, which counts nothing), now and then with a discount above the
  // amount or no positive amount at all.
  void add_ledger_row(const std::string& employee, const char* number) {
    row_.EMPLEADO = employee;
    row_.N_Prestamo = number;
    // One draw per statement: C++ leaves the order of a call's arguments open.
    const int month = d_.between(1, 15);
    const int day_of_month = d_.between(1, 28);
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", month <= 12 ? 2022 : 2023, (month - 1) % 12 + 1, day_of_month);
    row_.FECHA = day;
    row_.Valor = d_.chance(5) ? -d_.between(1, 10) * 1000.0 : d_.between(1, 40) * 2500.0;
    row_.Vlr_Desc = d_.chance(15) ? d_.between(1, 60) * 1000.0 : 0;
    char receipt[16];
    std::snprintf(receipt, sizeof receipt, "REC-%06d", d_.between(1, 999999));
    row_.Ref = d_.chance(10) ? "" : receipt;
    loader_.add_ledger_row(row_);
  }

  PayrollLoader& loader_;
  PayrollDraws d_;
  LedgerRow row_;  // reused, so that its texts keep their storage
};

}  // namespace

void fill_synthetic_payroll(PayrollLoader& loader, std::int64_t loans, std::uint64_t seed) {
  add_concept_sets(loader);
  add_periods(loader);
  SyntheticLoans synthetic(loader, seed);
  PayrollDraws per_employee(seed ^ 0x5deece66dULL);
  std::int64_t serial = 0;
  for (std::int64_t e = 1; serial < loans; ++e) {
    char employee[24];
    std::snprintf(employee, sizeof employee, "E%08lld", static_cast<long long>(e));
    const std::string code = employee;
    // One to three loans an employee.
    for (int i = 0, n = per_employee.between(1, 3); i < n && serial < loans; ++i) synthetic.add(code, ++serial);
  }
}

}  // namespace host
