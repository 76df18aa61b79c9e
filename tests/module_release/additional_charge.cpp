// The next release's additional charge: twice what the module's release
// charges (run/additional_charge.cpp), so that every additional charge of a
// period changes, exactly to the double of its amount, and nothing else does.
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
  if (TNM.Div_Adic == 0) return;

  Loc.VlrAdic = 2 * (MSP.Prc_Adic / 100 * MSP.Vlr_Base * Loc.Calc.DiaPrd * TNM.Fac_Adic / (TNM.Div_Adic * 1000));
}
