#include "data/period_days.h"

#include "outside/dictionary.h"
#include "outside/runtime/day_numbers.h"
#include "outside/runtime/decimal_rounding.h"

void count_period_days(WorkingState& Loc) {
  const CPRRecord& CPR = dictionary::CPR();
  const TNMRecord& TNM = dictionary::TNM();
  const std::int64_t days = runtime::day_number(CPR.F_Fin) - runtime::day_number(CPR.F_Ini) + 1;
  Loc.Calc.DiaPrd = runtime::truncate_to_int32(static_cast<double>(days));
  if (TNM.Dias_Max < Loc.Calc.DiaPrd) Loc.Calc.DiaPrd = runtime::truncate_to_int32(TNM.Dias_Max);
}

void february_extra_days(WorkingState& Loc) {
  // A period that ends on 28 February counts to the 30th: 2 extra days, or
  // 1 when it ends on the 29th of a leap year.
  const std::int64_t end = runtime::day_number(dictionary::CPR().F_Fin);
  Loc.Calc.DiasExc = 0;
  const int day = runtime::day_of(end);
  if (runtime::month_of(end) == 2 && day >= 28) Loc.Calc.DiasExc = 30 - day;
}
