// A case as text, every member of it, for comparing two readings of one
// case: reals in hexadecimal, so that equal text is equal bits.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/case/case_file.h"

namespace test_support {

// %a loses no digits, so 0.1 + 0.2 and 0.3 give different texts, as do 0.0 and -0.0.
inline std::string real_bits(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

// The quotes make an empty text and trailing blanks visible, and they part neighbouring fields
// written without a space.
inline std::string in_quotes(std::string_view s) { return "'" + std::string(s) + "'"; }

// Every member of the case, one record or row a line.
inline std::string described(const host::LoanCase& c) {
  const MSPRecord& m = c.msp;
  std::string d = "msp " + in_quotes(m.EMPLEADO.view()) + in_quotes(m.N_Prestamo.view()) + std::to_string(m.F_Inicio) +
                  " " + real_bits(m.Vlr_Base) + " " + std::to_string(m.Amortizacion) + in_quotes(m.Pag_Interes.view()) +
                  real_bits(m.I) + " " + std::to_string(m.Per_I) + " " + std::to_string(m.F_Ult_Dscto) + " " +
                  std::to_string(m.F_Ult_Int) + " " + real_bits(m.Cuota) + " " + real_bits(m.Prc_Adic) +
                  in_quotes(m.Tp_Dias.view());
  d += "\ncmp " + in_quotes(c.cmp.Cpto_K.view()) + in_quotes(c.cmp.Cpto_I.view()) + real_bits(c.cmp.Vlr_I_Exc) +
       in_quotes(c.cmp.Cpto_Adic.view()) + real_bits(c.cmp.Vlr_Min_Adic);
  d += "\ncpr " + std::to_string(c.cpr.F_Ini) + " " + std::to_string(c.cpr.F_Fin);
  d += "\ntnm " + real_bits(c.tnm.Div_Adic) + " " + real_bits(c.tnm.Fac_Adic) + " " + real_bits(c.tnm.Dias_Max);
  // Rows are written in the order the case holds them, here and in the lists below, so the same
  // rows in another order give a different text.
  for (const auto& s : c.settings)
    d += "\nsetting " + in_quotes(s.concept_code) + in_quotes(s.name) + in_quotes(s.value);
  for (const auto& s : c.switches) d += "\nswitch " + in_quotes(s.name) + in_quotes(s.value);
  for (const auto& b : c.balances)
    d += "\nbalance " + in_quotes(b.concept_code) + in_quotes(b.loan) + real_bits(b.balance);
  // A missing ledger gets this line while an empty one adds nothing, so the two stay distinct. The
  // loop below then runs over an empty vector.
  if (!c.ledger) d += "\nno ledger table";
  // A row without FECHA says no date without quotes, which keeps it apart from a FECHA holding
  // those very words.
  for (const auto& r : c.ledger.value_or(std::vector<host::LedgerRow>{}))
    d += "\nledger " + in_quotes(r.EMPLEADO) + in_quotes(r.N_Prestamo) + (r.FECHA ? in_quotes(*r.FECHA) : "no date") +
         real_bits(r.Valor) + " " + real_bits(r.Vlr_Desc) + in_quotes(r.Ref);
  return d;
}

}  // namespace test_support
