// Installment due check.  A loan repays its capital in installments that fall
// due every MSP.Amortizacion days after the last installment deduction,
// counted in actual days (day-count type "J") or in months of 30 days.  With
// verification on, the run deducts only when the next installment falls on or
// before the period's limit: its last day, pushed to the 30th when the
// period ends late in February.
#include <cmath>
#include <string>

#include "data/period_days.h"
#include "data/thirty_day_months.h"
#include "data/trace_writer.h"
#include "outside/dictionary.h"
#include "outside/functions.h"
#include "outside/runtime/day_numbers.h"
#include "outside/runtime/decimal_rounding.h"
#include "outside/runtime/number_pictures.h"
#include "outside/runtime/text_ops.h"
#include "run/routines.h"

using runtime::date_text;
using runtime::day_number;
using runtime::int_text;
using runtime::real_text;

namespace {

std::int64_t whole_day(double day_number_real) {
  return static_cast<std::int64_t>(day_number_real);  // always whole, well inside the range
}

}  // namespace

void installment_due_check(WorkingState& Loc) {
  MSPRecord& MSP = dictionary::MSP();
  const CPRRecord& CPR = dictionary::CPR();

  Loc.PAGAR = 0;

  // The last deduction as the record brought it, before any default.
  if (tracing(Loc)) {
    std::string line;
    add_loan_and_employee_items(line, " Veri_pag Prestamo ");
    add_trace_item(line, " MSP:F_Ult_Dscto ", date_text(day_number(MSP.F_Ult_Dscto)));
    add_trace_item(line, " MSP:F_Inicio ", date_text(day_number(MSP.F_Inicio)));
    add_trace_item(line, " MSP:Amortizacion ", int_text(MSP.Amortizacion));
    write_trace_line(line);
  }

  // A loan never deducted counts from its start, in the record buffer too.
  if (day_number(MSP.F_Ult_Dscto) <= 0) MSP.F_Ult_Dscto = runtime::date_field(day_number(MSP.F_Inicio));

  february_extra_days(Loc);

  const bool actual_days = runtime::clipped_upper_is(MSP.Tp_Dias.view(), "J");
  const std::int64_t last_deduction = day_number(MSP.F_Ult_Dscto);
  if (actual_days)
    Loc.Calc.Fdescto = static_cast<double>(last_deduction + MSP.Amortizacion);
  else
    Loc.Calc.Fdescto = functions::O_FCHCOMERCIAL(MSP.F_Ult_Dscto, MSP.Amortizacion, "+");
  Loc.Calc.Flimite = static_cast<double>(day_number(CPR.F_Fin) + Loc.Calc.DiasExc);

  if (tracing(Loc)) {
    std::string line;
    add_trace_item(line, " Flimite$ ", date_text(whole_day(Loc.Calc.Flimite)));
    add_trace_item(line, " Fdescto$ ", date_text(whole_day(Loc.Calc.Fdescto)));
    add_trace_item(line, " PAGAR# ", int_text(Loc.PAGAR));
    write_trace_line(line);
  }

  // An installment falling on the limit day is due.
  if (Loc.Calc.Flimite >= Loc.Calc.Fdescto) Loc.PAGAR = 1;

  if (Loc.PAGAR == 1) {
    const std::int64_t limit_day = whole_day(Loc.Calc.Flimite);
    if (actual_days)
      Loc.Calc.DiasP = Loc.Calc.Flimite - static_cast<double>(last_deduction) + 1.0;
    else  // in months of 30 days, both ends counted
      Loc.Calc.DiasP = static_cast<double>(thirty_day_months_between(last_deduction, limit_day) + 1);

    // Overdue installments: the whole intervals elapsed.  With no interval
    // (Amortizacion 0) there is no count, and one installment stays due.
    if (runtime::clipped_upper_is(Loc.CuotasAtrasadas.view(), "S") && MSP.Amortizacion != 0) {
      Loc.Calc.Nrocuotas = std::trunc(Loc.Calc.DiasP / MSP.Amortizacion);
      if (Loc.Calc.Nrocuotas > 1.0) Loc.nrocuotas = runtime::truncate_to_int32(Loc.Calc.Nrocuotas);
    }

    if (tracing(Loc)) {
      std::string line;
      add_loan_and_employee_items(line, "Veri_pag Prestamo ");
      add_trace_item(line, " MSP:F_Ult_Dscto ", date_text(day_number(MSP.F_Ult_Dscto)));
      add_trace_item(line, " MSP:Amortizacion ", int_text(MSP.Amortizacion));
      add_trace_item(line, " Flimite$ ", date_text(limit_day));
      add_trace_item(line, " DiasP$ ", real_text(Loc.Calc.DiasP));
      add_trace_item(line, " Nrocuotas$ ", real_text(Loc.Calc.Nrocuotas));
      add_trace_item(line, " loc:nrocuotas ", int_text(Loc.nrocuotas));
      add_trace_item(line, " MSP:CuotasAtrasadas ", Loc.CuotasAtrasadas.view());
      write_trace_line(line);
    }
  } else if (tracing(Loc)) {
    std::string line;
    add_loan_and_employee_items(line, "Veri_pag Prestamo ");
    add_trace_item(line, " Cuota No Generada ", "");
    add_trace_item(line, " MSP:F_Ult_Dscto ", date_text(day_number(MSP.F_Ult_Dscto)));
    add_trace_item(line, " + MSP:Amortizacion ", int_text(MSP.Amortizacion));
    add_trace_item(line, " Fdescto$ ", date_text(whole_day(Loc.Calc.Fdescto)));
    add_trace_item(line, " Mayor que CPR:F_Fin ", date_text(day_number(CPR.F_Fin)));
    add_trace_item(line, " +  DiasExc# ", int_text(Loc.Calc.DiasExc));
    add_trace_item(line, " Flimite$ ", date_text(whole_day(Loc.Calc.Flimite)));
    add_trace_item(line, " PAGAR# ", int_text(Loc.PAGAR));
    add_trace_item(line, " Msp:VerificaPag ", Loc.VerificaPag.view());
    write_trace_line(line);
  }
}
