// The working state of one deduction run: the variables the exported
// procedure creates at entry and every routine of the run reads and writes.
// Nothing in it outlives the run.
#pragma once

#include <cstdint>

#include "outside/records/field_kinds.h"

// Intermediate values of the installment check and the interest methods.
struct CalcGroup {
  std::int32_t DiaPrd = 0;   // days of the period counted
  double PrcInt = 0;         // interest fraction of the period
  double DiaInt = 0;         // interest days
  double DiaAno = 0;         // days per year
  double Saldo = 0;          // balance before the exclusion
  std::int32_t DiasExc = 0;  // extra days of a period ending late in February
  double FchFnlInt = 0;      // day number of the last interest day
  double Fdescto = 0;        // day number of the next installment
  double Flimite = 0;        // day number of the period limit
  double DiasP = 0;          // days since the last installment
  double Nrocuotas = 0;      // whole installments elapsed
};

struct WorkingState {
  double SldTtl = 0;           // loan balance, later the interest base
  double VlrAdic = 0;          // additional charge
  double CuotaK = 0;           // capital installment to deduct
  double VlrInt = 0;           // interest to deduct
  Text<4> Debug;               // trace switch: on while not blank
  ZText<5> TpCalcInt;          // interest method code
  ZText<10040> Sql;            // statement of the ledger query
  double Pagado = 0;           // sum read from the ledger
  std::int32_t PAGAR = 0;      // 1 when an installment is due
  std::int32_t nrocuotas = 0;  // installments due
  ZText<5> VerificaPag;        // setting: verify an installment is due
  ZText<5> CuotasAtrasadas;    // setting: count overdue installments
  CalcGroup Calc;
};
