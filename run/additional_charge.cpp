// Additional charge: a charge proportional to the loan's base amount, a
// percentage and the days the payroll period counts.
#include "data/period_days.h"
#include "outside/dictionary.h"
#include "outside/functions.h"
#include "run/routines.h"

void additional_charge(WorkingState& Loc) {
  const MSPRecord& MSP = dictionary::MSP();
  const CMPRecord& CMP = dictionary::CMP();
  const TNMRecord& TNM = dictionary::TNM();

  if (CMP.Vlr_Min_Adic >= MSP.Vlr_Base) return;

  count_period_days(Loc);
  Loc.SldTtl = functions::O_SLDMSP(CMP.Cpto_K.view(), MSP.N_Prestamo.view());
  if (Loc.SldTtl <= 0) return;

  // A payroll type with no divisor charges nothing rather than dividing by 0.
  if (TNM.Div_Adic == 0) return;

  // Left to right, unrounded: the fractions of the charge are kept.
  Loc.VlrAdic = MSP.Prc_Adic / 100 * MSP.Vlr_Base * Loc.Calc.DiaPrd * TNM.Fac_Adic / (TNM.Div_Adic * 1000);
}
