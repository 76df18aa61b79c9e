// `tarvos explain` on the demo, read as an officer reads it: each value
// means what it is at the moment its line is written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "postgres_payroll.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The explanation of one loan of the demo in `period`.
std::string explained(PayrollFolder& folder, const std::string& period, const std::string& employee,
                      const std::string& loan) {
  const Outcome shown = folder.tarvos(
      {"explain", "demo.db", "--period", period, "--payroll-type", "M", "--employee", employee, "--loan", loan});
  EXPECT_EQ(shown.status, 0) << shown.err;
  return shown.out;
}

class ExplainDemo : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(folder.tarvos({"init", "--demo", "demo.db"}).status, 0); }
  PayrollFolder folder;
};

// The overdue count is the trace's alone: the row is one installment.
TEST_F(ExplainDemo, OverdueCountIsShownAsTheTracesOnly) {
  const std::string out = explained(folder, "2023-03", "E0011", "VEH-0005");
  EXPECT_THAT(out, HasSubstr("\n    Msp:CuotasAtrasadas: S — whether the trace counts the installments left overdue "
                             "(S: yes); the count changes no amount\n"));
  EXPECT_THAT(out, HasSubstr("\n    loc:nrocuotas: 22 — the installments the trace counts as due (shown only: the "
                             "capital installment does not depend on it)\n"));
  EXPECT_THAT(out, HasSubstr("\n    MSP:CuotasAtrasadas: S — whether the trace counts the installments left overdue"));
  EXPECT_THAT(out, Not(HasSubstr("deducted together")));
  EXPECT_THAT(out, Not(HasSubstr("the installments due in this period")));
}

// PAGAR# is written before the due test and again after it: only the
// second is the outcome.
TEST_F(ExplainDemo, DueFlagBeforeTheTestIsNotReadAsTheOutcome) {
  const std::string out = explained(folder, "2023-03", "E0004", "VEH-0001");
  EXPECT_THAT(out, HasSubstr("  trace line 3\n"));
  EXPECT_THAT(out, HasSubstr("\n    PAGAR#: 0 — not checked yet: the due test comes after this line\n"));
  EXPECT_THAT(out, HasSubstr("\n    PAGAR#: 1 — whether an installment falls due in this period (1: yes; 0: no, and "
                             "the loan deducts nothing)\n"));
  EXPECT_THAT(out, Not(HasSubstr("PAGAR#: 0 — whether")));
}

// What stops a loan due for an installment is shown: the ledger rows the
// statement read and their sum, which leave the installment below 0.
TEST_F(ExplainDemo, LedgerPaymentsThatStopTheInstallmentAreShown) {
  const std::string out = explained(folder, "2023-03", "E0004", "EDU-0003");
  EXPECT_THAT(out, HasSubstr("\n    PAGAR#: 1 — whether an installment falls due"));
  EXPECT_THAT(out, HasSubstr("\n    balance: 118,000.00, the BALANCES row of concept 'KEDU' and loan 'EDU-0003' "));
  EXPECT_THAT(out, HasSubstr("\n    ledger statement: Select * from LIB  WHERE  LIB.EMPLEADO = 'E0004' AND  "
                             "LIB.N_PRESTAMO = 'EDU-0003' ORDER BY LIB.FECHA\n"));
  for (const char* row :
       {"ledger row 1: date 2023-01-01, amount 300,000.00, discount 0.00, reference 'REC-31102': counted",
        "ledger row 2: date 2023-01-12, amount 150,000.00, discount 0.00, reference 'REC-37092': counted",
        "ledger row 3: date 2023-03-19, amount 850,000.00, discount 0.00, reference 'REC-93635': counted"})
    EXPECT_THAT(out, HasSubstr(std::string("\n    ") + row + "\n"));
  EXPECT_THAT(out, HasSubstr("\n    ledger payments: 1,300,000.00, "));
  EXPECT_THAT(out, HasSubstr("\n    capital installment: MSP:Cuota 295,000.00, at most the balance 118,000.00: "
                             "118,000.00\n"));
  EXPECT_THAT(out, HasSubstr("\n    capital installment: the ledger payments 1,300,000.00 exceed the balance less the "
                             "installment, 0.00, so it is the balance less the payments: -1,182,000.00\n"));
  EXPECT_THAT(out, HasSubstr("\n    capital: not above 0, so no row\n"));
  EXPECT_THAT(out, HasSubstr("\n  no row\n"));
}

// The interest lowered in mode V after the last traced interest, and the
// additional charge, each as its formula with the loan's values, and each
// row with the line that gives it.
TEST_F(ExplainDemo, StepsAfterTheLastTracedValueAreShown) {
  const std::string out = explained(folder, "2023-03", "E0004", "VEH-0001");
  EXPECT_THAT(out, HasSubstr("\n    VlrInt$: 35489 — "));
  EXPECT_THAT(out, HasSubstr("\n    interest: the installment 619,000.00, at most the interest base 2,476,000.00 plus "
                             "the interest 35,489.00 (trace line 9): 619,000.00\n"));
  EXPECT_THAT(out, HasSubstr("\n    interest, mode V: the interest 35,489.00 less round((the installment 619,000.00 - "
                             "the interest 35,489.00) x PrcInt$), PrcInt$ being MSP:I 17.2 / 100 / DiaAno$ 360 x "
                             "DiaInt$ 30: 27,125.00\n"));
  EXPECT_THAT(out, HasSubstr("\n    additional charge: MSP:Prc_Adic 0.6 / 100 x MSP:Vlr_Base 114,000,000.00 x DiaPrd# "
                             "30 x TNM:Fac_Adic 1 / (TNM:Div_Adic 30 x 1000): 684.00\n"));
  EXPECT_THAT(out, HasSubstr("\n  the rows and the line that gives each amount\n"
                             "    row 1  KVEH  619,000.00 — the capital installment above\n"
                             "    row 2  IVEH  27,125.00 — the interest of mode V above\n"
                             "    row 3  SVEH  684.00 — the additional charge above\n"));
}

// The closing lines give the row: one installment, whatever the overdue
// count; an amount the cents do not give also exactly; a traced interest by
// its line.
TEST_F(ExplainDemo, ClosingLinesGiveEachRowsAmount) {
  EXPECT_THAT(explained(folder, "2023-03", "E0011", "VEH-0005"),
              HasSubstr("\n    row 1  KVEH  370,000.00 — the capital installment above\n"));
  EXPECT_THAT(explained(folder, "2023-03", "E0002", "VIV-0001"),
              HasSubstr("  SVIV  729.00 (exactly 729.0000000000001) — the additional charge above\n"));
  EXPECT_THAT(explained(folder, "2023-03", "E0003", "LIB-0001"),
              HasSubstr("\n    row 2  ILIB  27,892.00 — trace line 7 (VlrInt$ FINAL)\n"));
}

}  // namespace
}  // namespace payroll_test
