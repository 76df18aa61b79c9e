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

}  // namespace
}  // namespace payroll_test
