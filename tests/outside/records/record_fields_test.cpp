// The one description of the records' fields, as the case file's writer and
// its two readers use it, and the one call of the module for a loan.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "host/case/case_file.h"
#include "host/explain/loan_case_json.h"
#include "outside/loan_call.h"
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

class NoUserInterface final : public outside::UserInterface {
 public:
  bool message_goes_on(std::string_view) override { return true; }
  void put_on_clipboard(std::string_view) override {}
};

// What a procedure saw of its thread while the module call ran it.
struct Seen {
  outside::UserInterface* ui = nullptr;
  std::string employee;
  std::int64_t tag = -1;
};
Seen seen;

void look() {
  seen.ui = outside::thread_ui();
  seen.employee = dictionary::MSP().EMPLEADO.view();
  seen.tag = dictionary::TAB_N().Loan;
}
void look_and_fault() {
  look();
  outside::report_fault("the ledger could not be read");
  outside::report_fault("a later fault");
}
void look_and_throw() {
  look();
  throw std::runtime_error("out of memory");
}

TEST(LoanCall, RunsTheLoanOnItsBoundThreadAndLeavesTheThreadUnboundWhateverTheModuleDid) {
  const host::LoanCase c = distinct_case();
  NoUserInterface ui;
  outside::TraceFile trace;
  const outside::ThreadBinding binding{nullptr, &trace, &ui};
  const outside::LoanRecords records{c.msp, c.cmp, c.cpr, c.tnm, 41};

  struct Case {
    const char* what;
    void (*procedure)();
    outside::ModuleThrows throws;
    std::string fault;  // what the call gives back
    bool thrown;        // whether the exception reaches the caller
  };
  const Case cases[] = {
      {"a clean call", look, outside::ModuleThrows::fault, "", false},
      {"a fault reported", look_and_fault, outside::ModuleThrows::rethrown, "the ledger could not be read", false},
      {"an exception taken as the fault", look_and_throw, outside::ModuleThrows::fault,
       "the deduction module failed: out of memory", false},
      {"an exception given to the caller", look_and_throw, outside::ModuleThrows::rethrown, "", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    seen = Seen{};
    std::string fault;
    bool thrown = false;
    try {
      fault = outside::run_loan(k.procedure, records, binding, k.throws);
    } catch (const std::runtime_error& e) {
      thrown = true;
      EXPECT_STREQ(e.what(), "out of memory");
    }
    EXPECT_EQ(thrown, k.thrown);
    EXPECT_EQ(fault, k.fault);
    EXPECT_EQ(seen.ui, &ui);
    EXPECT_EQ(seen.employee, "E-17");
    EXPECT_EQ(seen.tag, 41);
    EXPECT_EQ(outside::thread_ui(), nullptr) << "the thread is still bound after the call";
    EXPECT_EQ(outside::take_fault(), "") << "the call left its fault on the thread";
  }
}

}  // namespace
