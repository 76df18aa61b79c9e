// The balance-rate interest methods: interest on the loan balance in every
// period, with no interest period or last-interest date.  Method "N" prorates
// the yearly rate by the days the period counts, method "F" applies the rate
// per payroll period.  Both lower the installment to the interest base plus
// the interest when it is larger, and in mode "V" both take off the interest
// on what this period's installment repays beyond the interest.
#include <string>

#include "data/period_days.h"
#include "data/trace_writer.h"
#include "interest/interest_methods.h"
#include "interest/interest_steps.h"
#include "outside/dictionary.h"
#include "outside/functions.h"
#include "outside/runtime/decimal_rounding.h"
#include "outside/runtime/number_pictures.h"
#include "outside/runtime/text_ops.h"

using runtime::real_text;

namespace {

// The last steps both methods share: the installment never exceeds what the
// balance and the interest add up to, and mode "V" reduces the interest.
void cap_installment_and_reduce_interest(WorkingState& Loc) {
  const MSPRecord& MSP = dictionary::MSP();
  if (Loc.SldTtl + Loc.VlrInt < Loc.CuotaK) Loc.CuotaK = Loc.SldTtl + Loc.VlrInt;
  if (runtime::same_text(MSP.Pag_Interes.view(), "V") && Loc.CuotaK > 0)
    Loc.VlrInt = Loc.VlrInt - runtime::round_to_whole((Loc.CuotaK - Loc.VlrInt) * Loc.Calc.PrcInt);
}

}  // namespace

void period_days_interest(WorkingState& Loc) {
  const MSPRecord& MSP = dictionary::MSP();
  const CMPRecord& CMP = dictionary::CMP();

  count_period_days(Loc);
  Loc.Calc.DiaInt = Loc.Calc.DiaPrd;

  Loc.SldTtl = functions::O_SLDMSP(CMP.Cpto_K.view(), MSP.N_Prestamo.view());
  Loc.SldTtl = runtime::round_to_whole(Loc.SldTtl - CMP.Vlr_I_Exc);

  Loc.Calc.DiaAno = runtime::same_text(MSP.Tp_Dias.view(), "J") ? 365.25 : 360;
  Loc.Calc.PrcInt = MSP.I / 100 / Loc.Calc.DiaAno * Loc.Calc.DiaInt;

  if (tracing(Loc)) {
    std::string line = employee_items();
    add_interest_rate_items(line, Loc);
    write_trace_line(line);
  }

  interest_on_the_balance(Loc);

  if (tracing(Loc)) {
    std::string line = employee_items();
    add_trace_item(line, " CuotaK$ ", real_text(Loc.CuotaK));
    add_trace_item(line, " SldTtl$ ", real_text(Loc.SldTtl));
    add_trace_item(line, " VlrInt$ ", real_text(Loc.VlrInt));
    write_trace_line(line);
  }

  cap_installment_and_reduce_interest(Loc);
}

void flat_rate_interest(WorkingState& Loc) {
  const MSPRecord& MSP = dictionary::MSP();
  const CMPRecord& CMP = dictionary::CMP();

  Loc.SldTtl = functions::O_SLDMSP(CMP.Cpto_K.view(), MSP.N_Prestamo.view());
  if (tracing(Loc)) {
    std::string line;
    add_trace_item(line, "SldTtl$ ", real_text(Loc.SldTtl));
    write_trace_line(line);
  }

  Loc.SldTtl = runtime::round_to_whole(Loc.SldTtl - CMP.Vlr_I_Exc);
  if (tracing(Loc)) {
    std::string line;
    add_trace_item(line, "SldTtl$ - CMP:Vlr_I_Exc ", real_text(Loc.SldTtl));
    add_trace_item(line, " CMP:Vlr_I_Exc ", real_text(CMP.Vlr_I_Exc));
    add_trace_item(line, " MSP:I ", real_text(MSP.I));
    write_trace_line(line);
  }

  Loc.Calc.PrcInt = MSP.I / 100;
  Loc.VlrInt = runtime::round_to_whole(Loc.SldTtl * Loc.Calc.PrcInt);
  if (tracing(Loc)) {
    std::string line;
    add_interest_amount_items(line, "VlrInt$ ", Loc);
    write_trace_line(line);
  }

  if (Loc.VlrInt <= 0) Loc.VlrInt = 0;
  if (tracing(Loc)) {
    std::string line;
    add_trace_item(line, "VlrInt$ ", real_text(Loc.VlrInt));
    add_trace_item(line, " SldTtl$ ", real_text(Loc.SldTtl));
    add_trace_item(line, " CuotaK$ ", real_text(Loc.CuotaK));
    write_trace_line(line);
  }

  cap_installment_and_reduce_interest(Loc);

  if (tracing(Loc)) {
    std::string line;
    add_trace_item(line, "VlrInt$ FINAL ", real_text(Loc.VlrInt));
    add_trace_item(line, " SldTtl$ ", real_text(Loc.SldTtl));
    add_trace_item(line, " CuotaK$ ", real_text(Loc.CuotaK));
    add_trace_item(line, " PrcInt$ ", real_text(Loc.Calc.PrcInt));
    add_trace_item(line, " MSP:Pag_Interes ", MSP.Pag_Interes.view());
    write_trace_line(line);
  }
}
