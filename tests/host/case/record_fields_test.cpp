// The one description of the records' fields, as the case file's writer and
// its two readers use it: every member under its own name, read back into
// its own field.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "host/case/case_file.h"
#include "host/explain/loan_case_json.h"
#include "outside/runtime/day_numbers.h"

namespace {

DateField day(const char* iso) { return runtime::date_field(*runtime::parse_iso_date(iso)); }

// A loan whose every field holds a value no other field holds, so that a
// field written or read under another's name shows.
host::LoanCase distinct_case() {
  host::LoanCase c;
  c.msp.EMPLEADO = "E-17";
  c.msp.N_Prestamo = "P-23";
  c.msp.F_Inicio = day("2020-06-15");
  c.msp.Vlr_Base = 1.5;
  c.msp.Amortizacion = 30;
  c.msp.Pag_Interes = "V";
  c.msp.I = 2.5;
  c.msp.Per_I = 15;
  c.msp.F_Ult_Dscto = day("2021-01-20");
  c.msp.F_Ult_Int = day("2021-01-15");
  c.msp.Cuota = 3.5;
  c.msp.Prc_Adic = 4.5;
  c.msp.Tp_Dias = "J";
  c.cmp.Cpto_K = "K01";
  c.cmp.Cpto_I = "I01";
  c.cmp.Vlr_I_Exc = 5.5;
  c.cmp.Cpto_Adic = "A01";
  c.cmp.Vlr_Min_Adic = 6.5;
  c.cpr.F_Ini = day("2021-01-01");
  c.cpr.F_Fin = day("2021-01-31");
  c.tnm.Div_Adic = 7.5;
  c.tnm.Fac_Adic = 8.5;
  c.tnm.Dias_Max = 9.5;
  c.ledger.emplace();
  return c;
}

TEST(RecordFields, ACaseWrittenForALoanNamesItsFieldsAsTheCaseFileDoesAndReadsBackByBothReaders) {
  const std::string text = host::loan_case_json(distinct_case());

  // The members in the order and under the names of the case file.
  const auto document = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(document["msp"], nlohmann::ordered_json::parse(R"({"EMPLEADO": "E-17", "N_Prestamo": "P-23",
      "F_Inicio": "2020-06-15", "Vlr_Base": 1.5, "Amortizacion": 30, "Pag_Interes": "V", "I": 2.5, "Per_I": 15,
      "F_Ult_Dscto": "2021-01-20", "F_Ult_Int": "2021-01-15", "Cuota": 3.5, "Prc_Adic": 4.5, "Tp_Dias": "J"})"));
  EXPECT_EQ(document["cmp"], nlohmann::ordered_json::parse(R"({"Cpto_K": "K01", "Cpto_I": "I01", "Vlr_I_Exc": 5.5,
      "Cpto_Adic": "A01", "Vlr_Min_Adic": 6.5})"));
  EXPECT_EQ(document["cpr"], nlohmann::ordered_json::parse(R"({"F_Ini": "2021-01-01", "F_Fin": "2021-01-31"})"));
  EXPECT_EQ(document["tnm"], nlohmann::ordered_json::parse(R"({"Div_Adic": 7.5, "Fac_Adic": 8.5, "Dias_Max": 9.5})"));

  // Each reader puts every member back in its own field.
  EXPECT_EQ(host::loan_case_json(host::parse_case(text)), text) << "the reader of the parser's events";
  EXPECT_EQ(host::loan_case_json(host::parse_case_document(text)), text) << "the document reader";
}

}  // namespace
