// The records the deduction module reads and writes, one buffer of each per
// host thread.  Only the fields the module uses are here, in their order
// within the record; the widths are the payroll dictionary's.
#pragma once

#include <cstdint>

#include "outside/records/field_kinds.h"

// The loan being liquidated.
struct MSPRecord {
  ZText<21> EMPLEADO;             // employee code; key of the ledger query
  ZText<21> N_Prestamo;           // loan number
  DateField F_Inicio = 0;         // loan start
  double Vlr_Base = 0;            // base amount of the additional charge
  std::int32_t Amortizacion = 0;  // days from one installment to the next
  ZText<2> Pag_Interes;           // interest mode: "A" or "V"
  double I = 0;                   // interest rate in percent
  std::int32_t Per_I = 0;         // days from one interest charge to the next
  DateField F_Ult_Dscto = 0;      // last installment deduction
  DateField F_Ult_Int = 0;        // date up to which interest was charged
  double Cuota = 0;               // installment amount
  double Prc_Adic = 0;            // percentage of the additional charge
  ZText<2> Tp_Dias;               // day-count type: "J" actual days
};

// The company parameters of the loan's concept set.
struct CMPRecord {
  ZText<11> Cpto_K;         // capital concept
  ZText<5> Cpto_I;          // interest concept
  double Vlr_I_Exc = 0;     // amount excluded from the interest base
  ZText<11> Cpto_Adic;      // additional-charge concept
  double Vlr_Min_Adic = 0;  // base amount the charge must exceed
};

// The payroll period being liquidated.
struct CPRRecord {
  DateField F_Ini = 0;
  DateField F_Fin = 0;
};

// The payroll type.
struct TNMRecord {
  double Div_Adic = 0;  // divisor of the additional charge
  double Fac_Adic = 0;  // factor of the additional charge
  double Dias_Max = 0;  // the most days a period may count
};

// One row of the loan ledger, as the ledger query delivers it.
struct LIBRecord {
  double Valor = 0;
  double Vlr_Desc = 0;
  ZText<21> Ref;
};

// One trace line.
struct RRURecord {
  Text<1500> Linea;
};

// One entry of the deduction queue.  The module sets Cpto and Valor; the
// host tags the entry with its loan before the call, and the tag goes in
// with the entry as the buffer holds it.
struct TAB_NEntry {
  ZText<5> Cpto;          // concept code, at most 4 bytes of whole characters
  std::int64_t Loan = 0;  // host's tag: the loan's place in its run
  double Valor = 0;
};
