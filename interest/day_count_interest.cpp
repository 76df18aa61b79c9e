// Day-count interest, the default method: interest for the days elapsed since
// the date up to which interest was last charged, but only once every
// interest period (MSP.Per_I days).  Actual days with 365.25-day years for
// day-count type "J" as stored, months of 30 days and 360-day years otherwise.
#include <string>

#include "data/period_days.h"
#include "data/thirty_day_months.h"
#include "data/trace_writer.h"
#include "interest/interest_methods.h"
#include "interest/interest_steps.h"
#include "outside/dictionary.h"
#include "outside/functions.h"
#include "outside/runtime/day_numbers.h"
#include "outside/runtime/decimal_rounding.h"
#include "outside/runtime/number_pictures.h"
#include "outside/runtime/text_ops.h"
#include "outside/setting_names.h"

using runtime::date_text;
using runtime::day_number;
using runtime::int_text;
using runtime::real_text;

void day_count_interest(WorkingState& Loc) {
  MSPRecord& MSP = dictionary::MSP();
  const CMPRecord& CMP = dictionary::CMP();
  const CPRRecord& CPR = dictionary::CPR();

  count_period_days(Loc);

  // Loans never charged count from their start; a loan with no interest
  // period is charged every payroll period.  Both defaults stay in the buffer.
  if (day_number(MSP.F_Ult_Int) <= 0) MSP.F_Ult_Int = runtime::date_field(day_number(MSP.F_Inicio));
  if (MSP.Per_I == 0) MSP.Per_I = Loc.Calc.DiaPrd;

  Loc.Calc.Saldo = functions::O_SLDMSP(CMP.Cpto_K.view(), MSP.N_Prestamo.view());
  Loc.SldTtl = runtime::round_to_whole(Loc.Calc.Saldo - CMP.Vlr_I_Exc);

  if (tracing(Loc)) {
    std::string line = employee_items();
    add_trace_item(line, " SldTtl$ ", real_text(Loc.SldTtl));
    add_trace_item(line, " Saldo$ ", real_text(Loc.Calc.Saldo));
    add_trace_item(line, " CMP:Vlr_I_Exc ", real_text(CMP.Vlr_I_Exc));
    write_trace_line(line);
  }

  february_extra_days(Loc);

  // Whole day numbers, wide enough that no interest period overflows them.
  const std::int64_t next_interest = day_number(MSP.F_Ult_Int) + MSP.Per_I;
  const std::int64_t limit = day_number(CPR.F_Fin) + Loc.Calc.DiasExc;

  if (tracing(Loc)) {
    std::string line = employee_items();
    add_trace_item(line, " MSP:F_Ult_Int ", date_text(day_number(MSP.F_Ult_Int)));
    add_trace_item(line, " MSP:Per_I ", int_text(MSP.Per_I));
    add_trace_item(line, " MSP:F_Ult_Int + MSP:Per_I", date_text(next_interest));
    add_trace_item(line, " CPR:F_Fin ", date_text(day_number(CPR.F_Fin)));
    add_trace_item(line, " DiasExc# ", int_text(Loc.Calc.DiasExc));
    add_trace_item(line, " CPR:F_Fin + DiasExc# ", date_text(limit));
    write_trace_line(line);
  }

  if (next_interest > limit) {
    // Not due.  The named switch now decides the trace, and its note is
    // written when it reads "1", whatever the trace switch said before.
    Loc.Debug = functions::LEERVSV(setting_names::interest_note_switch, "Visualizar Generacion de Intereses",
                                   "Numerica", "0", "", "");
    if (runtime::clipped_upper_is(Loc.Debug.view(), "1")) {
      std::string line;
      add_loan_and_employee_items(line, "Prestamo ");
      add_trace_item(line, " Intereses No Generados ", "");
      add_trace_item(line, " MSP:F_Ult_Int ", date_text(day_number(MSP.F_Ult_Int)));
      add_trace_item(line, " + MSP:Per_I ", int_text(MSP.Per_I));
      add_trace_item(line, " Mayor que CPR:F_Fin ", date_text(day_number(CPR.F_Fin)));
      add_trace_item(line, " +  DiasExc# ", int_text(Loc.Calc.DiasExc));
      write_trace_line(line);
    }
    return;
  }

  // The last interest day: the period's end, or earlier when the payroll
  // type capped the days the period counts.
  const std::int64_t period_start = day_number(CPR.F_Ini);
  Loc.Calc.FchFnlInt = static_cast<double>(day_number(CPR.F_Fin));
  const std::int64_t capped_end = period_start + Loc.Calc.DiaPrd - 1;
  if (static_cast<double>(capped_end) < Loc.Calc.FchFnlInt) Loc.Calc.FchFnlInt = static_cast<double>(capped_end);
  const std::int64_t last_interest_day = static_cast<std::int64_t>(Loc.Calc.FchFnlInt);

  Loc.Calc.DiaInt = Loc.Calc.FchFnlInt - static_cast<double>(day_number(MSP.F_Ult_Int));

  if (tracing(Loc)) {
    std::string line;
    add_trace_item(line, " DiaInt$ ", real_text(Loc.Calc.DiaInt));
    add_trace_item(line, " FchFnlInt$ ", date_text(last_interest_day));
    add_trace_item(line, " MSP:F_Ult_Int", date_text(day_number(MSP.F_Ult_Int)));
    add_trace_item(line, " CPR:F_Fin ", date_text(day_number(CPR.F_Fin)));
    add_trace_item(line, " CPR:F_Ini ", date_text(period_start));
    add_trace_item(line, " DiaPrd# ", int_text(Loc.Calc.DiaPrd));
    write_trace_line(line);
  }

  if (runtime::same_text(MSP.Tp_Dias.view(), "J")) {
    Loc.Calc.DiaAno = 365.25;
  } else {
    // Months of 30 days, the last interest date itself not counted.
    Loc.Calc.DiaAno = 360;
    Loc.Calc.DiaInt = static_cast<double>(thirty_day_months_between(day_number(MSP.F_Ult_Int), last_interest_day));
  }

  Loc.Calc.PrcInt = MSP.I / 100 / Loc.Calc.DiaAno * Loc.Calc.DiaInt;

  if (tracing(Loc)) {
    std::string line = employee_items();
    add_interest_rate_items(line, Loc);
    add_trace_item(line, " MSP:Pag_Interes ", MSP.Pag_Interes.view());
    add_trace_item(line, " CuotaK$ ", real_text(Loc.CuotaK));
    write_trace_line(line);
  }

  // Mode "V": interest on the balance left after this period's installment.
  if (runtime::same_text(MSP.Pag_Interes.view(), "V")) Loc.SldTtl = Loc.SldTtl - Loc.CuotaK;
  interest_on_the_balance(Loc);
}
