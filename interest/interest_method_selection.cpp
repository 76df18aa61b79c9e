/*
 * Reads two settings of the interest concept in CMP.Cpto_I, the method and then the trace switch,
 * and passes the working state to exactly one of the three interest methods.
 */
#include "interest/interest_method_selection.h"

#include <string>

#include "data/trace_writer.h"
#include "interest/interest_methods.h"
#include "outside/dictionary.h"
#include "outside/functions.h"
#include "outside/runtime/text_ops.h"
#include "outside/setting_names.h"

void interest_method_selection(WorkingState& Loc) {
  const CMPRecord& CMP = dictionary::CMP();

  Loc.TpCalcInt = functions::VARCPTGEN(setting_names::interest_method, "No", "No", CMP.Cpto_I.view());
  // From here on the interest concept's switch decides the trace.
  Loc.Debug = functions::VARCPTGEN(setting_names::interest_trace, "No", "No", CMP.Cpto_I.view());

  if (tracing(Loc)) {
    std::string line;
    add_trace_item(line, "LOC:TpCalcInt ", runtime::upper(Loc.TpCalcInt.view()));
    write_trace_line(line);
  }

  // A value that matches neither N nor F, such as No, runs the day-count method, so an unknown
  // code is not reported.
  if (runtime::clipped_upper_is(Loc.TpCalcInt.view(), "N"))
    period_days_interest(Loc);
  else if (runtime::clipped_upper_is(Loc.TpCalcInt.view(), "F"))
    flat_rate_interest(Loc);
  else
    day_count_interest(Loc);
}
