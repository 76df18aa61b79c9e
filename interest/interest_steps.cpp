/*
 * Builds the interest trace items from the working state and works out the interest itself, so
 * Loc.SldTtl and Loc.Calc.PrcInt must be set before interest_on_the_balance runs.
 */
#include "interest/interest_steps.h"

#include "data/trace_writer.h"
#include "outside/dictionary.h"
#include "outside/runtime/decimal_rounding.h"
#include "outside/runtime/number_pictures.h"

void add_interest_amount_items(std::string& line, std::string_view first_label, const WorkingState& Loc) {
  add_trace_item(line, first_label, runtime::real_text(Loc.VlrInt));
  add_trace_item(line, " SldTtl$ ", runtime::real_text(Loc.SldTtl));
  add_trace_item(line, " PrcInt$ ", runtime::real_text(Loc.Calc.PrcInt));
}

void add_interest_rate_items(std::string& line, const WorkingState& Loc) {
  add_trace_item(line, " PrcInt$ ", runtime::real_text(Loc.Calc.PrcInt));
  add_trace_item(line, " MSP:I ", runtime::real_text(dictionary::MSP().I));
  add_trace_item(line, " DiaAno$ ", runtime::real_text(Loc.Calc.DiaAno));
  add_trace_item(line, " DiaInt$ ", runtime::real_text(Loc.Calc.DiaInt));
}

void interest_on_the_balance(WorkingState& Loc) {
  // PrcInt is a fraction, not a percentage: a base of 1000000 at 0.01 gives 10000.
  Loc.VlrInt = runtime::round_to_whole(Loc.SldTtl * Loc.Calc.PrcInt);

  if (tracing(Loc)) {
    std::string line = employee_items();
    add_interest_amount_items(line, " VlrInt$ ", Loc);
    write_trace_line(line);
  }

  // Cut off only after the trace: a base of -200 at 0.01 is traced as -2 and kept as 0.
  if (Loc.VlrInt <= 0) Loc.VlrInt = 0;
}
