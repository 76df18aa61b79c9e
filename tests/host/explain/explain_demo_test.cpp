// `tarvos explain` on the demo, read as an officer reads it: each value
// means what it is at the moment its line is written, and what the trace
// does not show is shown, to each row and the line that gives its amount.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "postgres_payroll.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct Reading {
  const char* name;
  const char* employee;
  const char* loan;
  std::vector<std::string> shown;      // each a whole line or more, with the line ends around it
  std::vector<std::string> not_shown;  // anywhere
};
void PrintTo(const Reading& reading, std::ostream* out) { *out << reading.name; }

const Reading readings[] = {
    // The overdue count is the trace's alone: the row is one installment.
    {"OverdueCountIsTheTracesOnly",
     "E0011",
     "VEH-0005",
     {"\n    Msp:CuotasAtrasadas: S — whether the trace counts the installments left overdue (S: yes); the count "
      "changes no amount\n",
      "\n    loc:nrocuotas: 22 — the installments the trace counts as due (shown only: the capital installment does "
      "not depend on it)\n",
      "\n    MSP:CuotasAtrasadas: S — whether the trace counts the installments left overdue (S: yes); the count "
      "changes no amount\n",
      "\n    row 1  KVEH  370,000.00 — the capital installment above\n"},
     {"deducted together", "the installments due in this period"}},
    // PAGAR# is written before the due test and after it: only the second
    // is the outcome.  After the last traced interest, mode V lowers it; the
    // additional charge has its formula; each row its line.
    {"DueFlagBeforeTheTestAndStepsAfterTheTrace",
     "E0004",
     "VEH-0001",
     {"\n  trace line 3\n    Flimite$: 31.03.2023 — ",
      "\n    PAGAR#: 0 — not checked yet: the due test comes after this line\n",
      "\n    PAGAR#: 1 — whether an installment falls due in this period (1: yes; 0: no, and the loan deducts "
      "nothing)\n",
      "\n    VlrInt$: 35489 — ",
      "\n    interest: the installment 619,000.00, at most the interest base 2,476,000.00 plus the interest 35,489.00 "
      "(trace line 9): 619,000.00\n",
      "\n    interest, mode V: the interest 35,489.00 less round((the installment 619,000.00 - the interest "
      "35,489.00) x PrcInt$), PrcInt$ being MSP:I 17.2 / 100 / DiaAno$ 360 x DiaInt$ 30: 27,125.00\n",
      "\n    additional charge: MSP:Prc_Adic 0.6 / 100 x MSP:Vlr_Base 114,000,000.00 x DiaPrd# 30 x TNM:Fac_Adic 1 / "
      "(TNM:Div_Adic 30 x 1000): 684.00\n",
      "\n  the rows and the line that gives each amount\n"
      "    row 1  KVEH  619,000.00 — the capital installment above\n"
      "    row 2  IVEH  27,125.00 — the interest of mode V above\n"
      "    row 3  SVEH  684.00 — the additional charge above\n"},
     {"PAGAR#: 0 — whether"}},
    // Due for an installment, the loan deducts nothing: the ledger rows the
    // statement read add up to more than the balance leaves.
    {"LedgerPaymentsThatStopTheInstallment",
     "E0004",
     "EDU-0003",
     {"\n    PAGAR#: 1 — whether an installment falls due",
      "\n    balance: 118,000.00, the BALANCES row of concept 'KEDU' and loan 'EDU-0003' ",
      "\n    ledger statement: Select * from LIB  WHERE  LIB.EMPLEADO = 'E0004' AND  LIB.N_PRESTAMO = 'EDU-0003' "
      "ORDER BY LIB.FECHA\n",
      "\n    ledger row 1: date 2023-01-01, amount 300,000.00, discount 0.00, reference 'REC-31102': counted\n"
      "    ledger row 2: date 2023-01-12, amount 150,000.00, discount 0.00, reference 'REC-37092': counted\n"
      "    ledger row 3: date 2023-03-19, amount 850,000.00, discount 0.00, reference 'REC-93635': counted\n"
      "    ledger payments: 1,300,000.00, ",
      "\n    capital installment: MSP:Cuota 295,000.00, at most the balance 118,000.00: 118,000.00\n",
      "\n    capital installment: the ledger payments 1,300,000.00 exceed the balance less the installment, 0.00, so "
      "it is the balance less the payments: -1,182,000.00\n    capital: not above 0, so no row\n",
      "\n  no row\n"},
     {}},
    // An amount the cents do not give is shown exactly too.
    {"AmountWithAFractionShownExactly",
     "E0002",
     "VIV-0001",
     {"\n    row 3  SVIV  729.00 (exactly 729.0000000000001) — the additional charge above\n"},
     {}},
    // The interest of method F is traced to its end: its row names the line.
    {"TracedInterestNamesItsLine",
     "E0003",
     "LIB-0001",
     {"\n    row 2  ILIB  27,892.00 — trace line 7 (VlrInt$ FINAL)\n"},
     {}},
};

class ExplainDemo : public testing::TestWithParam<Reading> {};

TEST_P(ExplainDemo, ReadsAsTheRunWent) {
  const Reading& reading = GetParam();
  PayrollFolder folder;
  ASSERT_EQ(folder.tarvos({"init", "--demo", "demo.db"}).status, 0);
  const Outcome shown = folder.tarvos({"explain", "demo.db", "--period", "2023-03", "--payroll-type", "M", "--employee",
                                       reading.employee, "--loan", reading.loan});
  ASSERT_EQ(shown.status, 0) << shown.err;
  for (const std::string& text : reading.shown) EXPECT_THAT(shown.out, HasSubstr(text));
  for (const std::string& text : reading.not_shown) EXPECT_THAT(shown.out, Not(HasSubstr(text)));
}

INSTANTIATE_TEST_SUITE_P(Loans, ExplainDemo, testing::ValuesIn(readings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace payroll_test
