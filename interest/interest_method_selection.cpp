#include "data/trace_writer.h"
#include "interest/interest_methods.h"
#include "outside/dictionary.h"
#include "outside/functions.h"
#include "outside/runtime/number_pictures.h"
#include "outside/runtime/text_ops.h"

std::string interest_amount_items(const WorkingState& Loc) {
  std::string items = "VlrInt$ " + runtime::real_text(Loc.VlrInt);
  items += " SldTtl$ " + runtime::real_text(Loc.SldTtl);
  items += " PrcInt$ " + runtime::real_text(Loc.Calc.PrcInt);
  return items;
}

std::string interest_rate_items(const WorkingState& Loc) {
  std::string items = "PrcInt$ " + runtime::real_text(Loc.Calc.PrcInt);
  items += " MSP:I " + runtime::real_text(dictionary::MSP().I);
  items += " DiaAno$ " + runtime::real_text(Loc.Calc.DiaAno);
  items += " DiaInt$ " + runtime::real_text(Loc.Calc.DiaInt);
  return items;
}

void interest_method_selection(WorkingState& Loc) {
  const CMPRecord& CMP = dictionary::CMP();

  Loc.TpCalcInt = functions::VARCPTGEN("MSP:TpCalcInt", "No", "No", CMP.Cpto_I.view());
  // From here on the interest concept's switch decides the trace.
  Loc.Debug = functions::VARCPTGEN("MSP:DebugInt", "No", "No", CMP.Cpto_I.view());

  if (tracing(Loc)) write_trace_line("LOC:TpCalcInt " + runtime::upper(Loc.TpCalcInt.view()));

  if (runtime::clipped_upper_is(Loc.TpCalcInt.view(), "N"))
    period_days_interest(Loc);
  else if (runtime::clipped_upper_is(Loc.TpCalcInt.view(), "F"))
    flat_rate_interest(Loc);
  else
    day_count_interest(Loc);
}
