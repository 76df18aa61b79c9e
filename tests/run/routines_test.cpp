// The deduction run and each of its routines, driven through the real module
// one loan at a time: the rows it appends, the trace lines it writes (to the
// character) and the loan fields it fills.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loan_case_fixture.h"
#include "outside/runtime/day_numbers.h"

namespace {

using ::testing::HasSubstr;

using test_support::Row;
using test_support::rows_of;
using test_support::run;
using test_support::with;
using Trace = std::vector<std::string>;

// The capital trace line when neither verification nor the overdue count is set. The double blank
// after Msp:VerificaPag is the empty setting between its two separators, and the line ends at its
// last label because no trailing blank is kept.
const char* const capital_line_K01 =
    " MSP:EMPLEADO E1 Msp:VerificaPag  CMP:Cpto_K concepto capital K01 CMP:Cpto_I I01 Msp:CuotasAtrasadas";

// The parse result is dereferenced unchecked, so iso must be a valid date.
DateField date(const char* iso) { return runtime::date_field(*runtime::parse_iso_date(iso)); }

// ---------------------------------------------------------------- the run

TEST(DeductionRun, CapitalInstallmentLimitedByBalanceAndLedger) {
  struct Case {
    const char* what;
    // JSON laid over the fixture's loan by with(). A list given here replaces the fixture's list
    // whole, so "balances": [] leaves the loan without a balance.
    const char* patch;
    // The rows in the order the run appends them; an empty list means that the run must append
    // nothing.
    std::vector<Row> rows;
  };
  // The installment is the smaller of Cuota and what the balance leaves after the ledger. With a
  // balance of 1000, the ledger gives 500 + 100 - 300 = 300 to hold back, so 700 is left and a
  // Cuota of 900 falls to 700. In the case of rows that count nothing, any one of the 500 or 900
  // amounts would pull the result below 900. CAPITAL finds the balance of "capital ", so that
  // match ignores case and trailing blanks; without a match there would be no row, as with no
  // balance.
  const Case cases[] = {
      {"the installment as the loan gives it", "{}", {{"K01", 500}}},
      {"a balance below the installment",
       R"({"balances": [{"concept": "K01", "loan": "P1", "balance": 300}]})",
       {{"K01", 300}}},
      {"no balance", R"({"balances": []})", {}},
      {"a negative balance", R"({"balances": [{"concept": "K01", "loan": "P1", "balance": -5}]})", {}},
      {"ledger amounts take what the balance leaves",
       R"({"msp": {"Cuota": 900}, "balances": [{"concept": "K01", "loan": "P1", "balance": 1000}],
           "ledger": [{"EMPLEADO": "E1", "N_Prestamo": "P1", "FECHA": "2021-01-05", "Valor": 500, "Ref": "R1"},
                      {"EMPLEADO": "E1", "N_Prestamo": "P1", "FECHA": "2021-01-06", "Valor": 100, "Vlr_Desc": 300, "Ref": "R2"}]})",
       {{"K01", 700}}},
      {"ledger rows without a reference or a positive amount count nothing",
       R"({"msp": {"Cuota": 900}, "balances": [{"concept": "K01", "loan": "P1", "balance": 1000}],
           "ledger": [{"EMPLEADO": "E1", "N_Prestamo": "P1", "Valor": 500, "Ref": ""},
                      {"EMPLEADO": "E1", "N_Prestamo": "P1", "Valor": 500, "Ref": "   "},
                      {"EMPLEADO": "E1", "N_Prestamo": "P1", "Valor": 0, "Ref": "R"},
                      {"EMPLEADO": "E1", "N_Prestamo": "P1", "Valor": -5, "Ref": "R"},
                      {"EMPLEADO": "E1", "N_Prestamo": "P2", "Valor": 900, "Ref": "R"},
                      {"EMPLEADO": "e1", "N_Prestamo": "P1", "Valor": 900, "Ref": "R"}]})",
       {{"K01", 900}}},
      {"a ledger sum above the balance leaves no installment",
       R"({"balances": [{"concept": "K01", "loan": "P1", "balance": 1000}],
           "ledger": [{"EMPLEADO": "E1", "N_Prestamo": "P1", "Valor": 1200, "Ref": "R"}]})",
       {}},
      {"a hostile employee code is only a literal of the ledger query",
       R"({"msp": {"EMPLEADO": "'; DROP TABLE LIB--"}, "balances": [{"concept": "K01", "loan": "P1", "balance": 1000}],
           "ledger": [{"EMPLEADO": "'; DROP TABLE LIB--", "N_Prestamo": "P1", "Valor": 800, "Ref": "R"},
                      {"EMPLEADO": "x", "N_Prestamo": "P1", "Valor": 50, "Ref": "R"}]})",
       {{"K01", 200}}},
      {"a capital concept of more than 4 characters is cut to 4",
       R"({"cmp": {"Cpto_K": "CAPITAL"}, "balances": [{"concept": "capital ", "loan": "P1", "balance": 800}]})",
       {{"CAPI", 500}}},
      {"interest modes are compared as stored: lower case 'a' computes none",
       R"({"msp": {"Pag_Interes": "a", "I": 2}, "cmp": {"Cpto_I": "I01"},
           "settings": [{"concept": "I01", "name": "MSP:TpCalcInt", "value": "F"}]})",
       {{"K01", 500}}},
      {"a blank interest mode computes none",
       R"({"msp": {"Pag_Interes": " ", "I": 2}, "cmp": {"Cpto_I": "I01"},
           "settings": [{"concept": "I01", "name": "MSP:TpCalcInt", "value": "F"}]})",
       {{"K01", 500}}},
      {"no additional charge without a percentage",
       R"({"msp": {"Prc_Adic": 0, "Vlr_Base": 5000}, "cmp": {"Cpto_Adic": "ADIC"}})",
       {{"K01", 500}}},
  };
  // Every case starts again from the fixture's loan, so no patch carries over to the next one.
  for (const auto& c : cases) EXPECT_EQ(rows_of(run(with(c.patch))), c.rows) << c.what;
}

// Interest is 10000 * 0.02 = 200. The installment of 500 is below 10000 + 200, so method F leaves
// it alone.
TEST(DeductionRun, BlankCapitalConceptSkipsLedgerButKeepsInstallmentForInterest) {
  // The ledger table is missing, yet no message: with no capital concept the
  // ledger is never read.  The installment is still limited by the balance,
  // and method F lowers it no further than balance plus interest.
  auto loan = with(R"({"cmp": {"Cpto_K": "", "Cpto_I": "I01"}, "msp": {"Pag_Interes": "A", "I": 2},
                       "settings": [{"concept": "I01", "name": "MSP:TpCalcInt", "value": "F"},
                                    {"concept": "I01", "name": "MSP:DebugInt", "value": "S"}],
                       "balances": [{"concept": "", "loan": "P1", "balance": 10000}]})");
  // A null ledger stands for a table that does not exist; reading it would leave a message, as in
  // the next test.
  loan["ledger"] = nullptr;
  auto r = run(loan);
  EXPECT_EQ(rows_of(r), (std::vector<Row>{{"I01", 200}}));
  EXPECT_TRUE(r.messages.empty());
  // CuotaK$ 500 shows that the installment was still computed, although the blank concept kept its
  // row from being appended.
  EXPECT_EQ(r.trace.back(), "VlrInt$ FINAL 200 SldTtl$ 10000 CuotaK$ 500 PrcInt$ 0.02 MSP:Pag_Interes A");
}

// The quote in O'NEIL must reach the query doubled, as 'O''NEIL'. The failed query counts as an
// empty ledger, so the full installment of 500 is still appended.
TEST(DeductionRun, RejectedLedgerQueryIsShownAndTheRunGoesOn) {
  auto loan = with(R"({"msp": {"EMPLEADO": "O'NEIL"}})");
  loan["ledger"] = nullptr;  // the ledger table does not exist
  auto r = run(loan);
  EXPECT_EQ(rows_of(r), (std::vector<Row>{{"K01", 500}}));
  const std::string sql =
      "Select * from LIB  WHERE  LIB.EMPLEADO = 'O''NEIL' AND  LIB.N_PRESTAMO = 'P1' ORDER BY LIB.FECHA";
  // An assertion that stops the test, because the next line indexes the first message.
  ASSERT_EQ(r.messages.size(), 1u);
  // The message is the database's error, the table name and the full query; the clipboard receives
  // the query alone.
  EXPECT_EQ(r.messages[0], "no such table: LIB LIB  " + sql);
  EXPECT_EQ(r.clipboard, sql);
}

TEST(DeductionRun, NoTraceLineWhileTheSwitchesAreBlank) {
  // A Msp:DEBUG of four blanks must count as off, even with Msp:VerificaPag on, and must behave
  // the same as having no settings at all, which the second run checks.
  auto c = with(R"({"msp": {"Pag_Interes": "A", "I": 24, "Per_I": 30, "F_Ult_Int": "2021-01-15", "Prc_Adic": 2,
                            "Vlr_Base": 9000},
                    "cmp": {"Cpto_I": "I01", "Cpto_Adic": "ADIC"},
                    "settings": [{"concept": "K01", "name": "Msp:DEBUG", "value": "    "},
                                 {"concept": "K01", "name": "Msp:VerificaPag", "value": "S"}]})");
  EXPECT_TRUE(run(c).trace.empty());
  c["settings"] = nlohmann::json::array();
  EXPECT_TRUE(run(c).trace.empty());
}

// Msp:DEBUG of the capital concept rules the trace only until the interest step, where
// MSP:DebugInt of the interest concept takes over. That one is unset here, so the capital line is
// the only one, although method F still charges 10000 * 2% = 200.
TEST(DeductionRun, InterestSwitchTakesOverFromTheCapitalSwitch) {
  auto r = run(with(R"({"msp": {"Pag_Interes": "A", "I": 2}, "cmp": {"Cpto_I": "I01"},
                        "settings": [{"concept": "K01", "name": "Msp:DEBUG", "value": "S"},
                                     {"concept": "I01", "name": "MSP:TpCalcInt", "value": "F"}]})"));
  EXPECT_EQ(r.trace, Trace{capital_line_K01});
  EXPECT_EQ(rows_of(r), (std::vector<Row>{{"K01", 500}, {"I01", 200}}));
}

// ------------------------------------------------- installment due check

// Verification and the overdue count on, type "J", installments every 30
// days from 15 January 2021.
const char* const verified_loan = R"({
  "msp": {"F_Ult_Dscto": "2021-01-15", "Amortizacion": 30},
  "cpr": {"F_Ini": "2021-02-01", "F_Fin": "2021-02-15"},
  "settings": [{"concept": "K01", "name": "Msp:DEBUG", "value": "S"},
               {"concept": "K01", "name": "Msp:VerificaPag", "value": "S"},
               {"concept": "K01", "name": "Msp:CuotasAtrasadas", "value": "S"}]})";

// 15 January plus 30 days is 14 February, not after the limit of 15 February, so the installment
// is due. DiasP$ counts both end days: 31 days apart gives 32, and 32 / 30 gives 1 whole
// installment. PAGAR# goes from 0 to 1 only at the end.
TEST(InstallmentDueCheck, DueInstallmentTracesEveryStep) {
  auto r = run(with(verified_loan));
  EXPECT_EQ(
      r.trace,
      (Trace{" MSP:EMPLEADO E1 Msp:VerificaPag S CMP:Cpto_K concepto capital K01 CMP:Cpto_I  Msp:CuotasAtrasadas S",
             " Veri_pag Prestamo P1 empleado E1 MSP:F_Ult_Dscto 15.01.2021 MSP:F_Inicio 01.01.2020 MSP:Amortizacion 30",
             " Flimite$ 15.02.2021 Fdescto$ 14.02.2021 PAGAR# 0",
             "Veri_pag Prestamo P1 empleado E1 MSP:F_Ult_Dscto 15.01.2021 MSP:Amortizacion 30 Flimite$ 15.02.2021 "
             "DiasP$ 32 Nrocuotas$ 1 loc:nrocuotas 1 MSP:CuotasAtrasadas S",
             " PAGAR# 1"}));
  EXPECT_EQ(rows_of(r), (std::vector<Row>{{"K01", 500}}));
}

// The last deduction of 1 February plus 30 days is 3 March, one day past the limit of 2 March (28
// February plus 2 days). The interest and the additional charge are configured too, so that an
// empty result shows the check stops the whole loan and not just its capital.
TEST(InstallmentDueCheck, InstallmentNotDueAppendsNothingAtAll) {
  auto loan =
      with(R"({"msp": {"F_Ult_Dscto": "2021-02-01", "Pag_Interes": "A", "I": 2, "Prc_Adic": 5, "Vlr_Base": 9000},
                       "cmp": {"Cpto_I": "I01", "Cpto_Adic": "ADIC"},
                       "cpr": {"F_Ini": "2021-02-01", "F_Fin": "2021-02-28"}})",
           with(verified_loan));
  // Appended rather than patched in, since a "settings" list in the patch would replace the three
  // switches of verified_loan.
  loan["settings"].push_back({{"concept", "I01"}, {"name", "MSP:TpCalcInt"}, {"value", "F"}});
  auto r = run(loan);
  EXPECT_TRUE(r.rows.empty());
  ASSERT_EQ(r.trace.size(), 5u);
  EXPECT_EQ(r.trace[3],
            "Veri_pag Prestamo P1 empleado E1 Cuota No Generada  MSP:F_Ult_Dscto 01.02.2021 + MSP:Amortizacion 30 "
            "Fdescto$ 03.03.2021 Mayor que CPR:F_Fin 28.02.2021 +  DiasExc# 2 Flimite$ 02.03.2021 PAGAR# 0 "
            "Msp:VerificaPag S");
  EXPECT_EQ(r.trace[4], " PAGAR# 0");
}

// With no last deduction the check counts from F_Inicio: 10 January plus 15 days is 25 January, so
// it is due. DiasP$ is 31 - 10 + 1 = 22. Nrocuotas$ stays 0 because the overdue count is not
// switched on, yet loc:nrocuotas is still 1.
TEST(InstallmentDueCheck, MissingLastDeductionCountsFromTheLoanStart) {
  auto r = run(with(R"({"msp": {"F_Ult_Dscto": null, "F_Inicio": "2021-01-10", "Amortizacion": 15},
                        "cpr": {"F_Ini": "2021-01-01", "F_Fin": "2021-01-31"},
                        "settings": [{"concept": "K01", "name": "Msp:DEBUG", "value": "S"},
                                     {"concept": "K01", "name": "Msp:VerificaPag", "value": "s"}]})"));
  ASSERT_EQ(r.trace.size(), 5u);
  // The date is still blank here and filled two lines later, so the order of these lines shows
  // when the default is taken.
  EXPECT_EQ(r.trace[1],
            " Veri_pag Prestamo P1 empleado E1 MSP:F_Ult_Dscto  MSP:F_Inicio 10.01.2021 MSP:Amortizacion 15");
  EXPECT_EQ(r.trace[3],
            "Veri_pag Prestamo P1 empleado E1 MSP:F_Ult_Dscto 10.01.2021 MSP:Amortizacion 15 Flimite$ 31.01.2021 "
            "DiasP$ 22 Nrocuotas$ 0 loc:nrocuotas 1 MSP:CuotasAtrasadas");
  // The default is also written back to the loan's own field, where the caller sees it.
  EXPECT_EQ(r.F_Ult_Dscto, date("2021-01-10"));
}

// A period ending on 28 or 29 February has its limit moved on by the days missing to 30: 28
// February 2021 plus 2 is 2 March, 29 February 2024 plus 1 is 1 March. An end on the 27th or on 31
// March is not moved. The cases pair a date on the limit, which is due, with one a day later,
// which is not.
TEST(InstallmentDueCheck, PeriodsEndingLateInFebruaryReachTheThirtieth) {
  struct Case {
    const char* last_deduction;
    int amortizacion;
    const char* period_end;
    const char* limit_line;
    bool due;
  };
  const Case cases[] = {
      {"2021-02-01", 29, "2021-02-28", " Flimite$ 02.03.2021 Fdescto$ 02.03.2021 PAGAR# 0", true},
      {"2021-02-01", 30, "2021-02-28", " Flimite$ 02.03.2021 Fdescto$ 03.03.2021 PAGAR# 0", false},
      {"2024-02-01", 29, "2024-02-28", " Flimite$ 01.03.2024 Fdescto$ 01.03.2024 PAGAR# 0", true},
      {"2024-02-01", 29, "2024-02-29", " Flimite$ 01.03.2024 Fdescto$ 01.03.2024 PAGAR# 0", true},
      {"2021-02-01", 26, "2021-02-27", " Flimite$ 27.02.2021 Fdescto$ 27.02.2021 PAGAR# 0", true},
      {"2021-02-01", 27, "2021-02-27", " Flimite$ 27.02.2021 Fdescto$ 28.02.2021 PAGAR# 0", false},
      {"2021-03-01", 30, "2021-03-31", " Flimite$ 31.03.2021 Fdescto$ 31.03.2021 PAGAR# 0", true},
  };
  for (const auto& c : cases) {
    auto loan = with(verified_loan);
    loan["msp"]["F_Ult_Dscto"] = c.last_deduction;
    loan["msp"]["Amortizacion"] = c.amortizacion;
    // The first 8 characters of the end date are its year and month with the dashes, so adding
    // "01" gives the first day of the same month.
    loan["cpr"] = {{"F_Ini", std::string(c.period_end).substr(0, 8) + "01"}, {"F_Fin", c.period_end}};
    auto r = run(loan);
    ASSERT_GE(r.trace.size(), 3u);
    EXPECT_EQ(r.trace[2], c.limit_line) << c.period_end;
    EXPECT_EQ(!r.rows.empty(), c.due) << c.period_end << " " << c.amortizacion;
  }
}

// Types J and j count calendar days with both ends in: 1 January to 1 March is 59 + 1 = 60. Other
// types take 30 for each month, add the difference of the days of the month, then 1: 31 January to
// 30 April is 90 + (30 - 31) + 1 = 90. Whole installments are days / Amortizacion with the
// fraction dropped, so 17 / -10 gives -1; an Amortizacion of 0 gives 0. The final count is never
// below 1 in these cases. "Si" does not switch the count on.
TEST(InstallmentDueCheck, DaysElapsedAndOverdueInstallments) {
  struct Case {
    const char* tp_dias;
    const char* last_deduction;
    int amortizacion;
    const char* period_end;
    const char* overdue_setting;
    const char* counted;  // as trace line 4 shows it
  };
  const Case cases[] = {
      {"J", "2021-01-15", 15, "2021-02-15", "S", " DiasP$ 32 Nrocuotas$ 2 loc:nrocuotas 2 "},
      {"j", "2021-01-01", 30, "2021-03-01", "s", " DiasP$ 60 Nrocuotas$ 2 loc:nrocuotas 2 "},
      {"J", "2021-01-02", 30, "2021-03-01", "S", " DiasP$ 59 Nrocuotas$ 1 loc:nrocuotas 1 "},
      {"J", "2021-01-15", 30, "2021-02-15", "Si", " DiasP$ 32 Nrocuotas$ 0 loc:nrocuotas 1 "},
      {"J", "2021-01-15", -10, "2021-01-31", "S", " DiasP$ 17 Nrocuotas$ -1 loc:nrocuotas 1 "},
      {"J", "2021-01-15", 0, "2021-01-31", "S", " DiasP$ 17 Nrocuotas$ 0 loc:nrocuotas 1 "},
      // Months of 30 days: the days of the month as the calendar gives them.
      {"", "2021-01-31", 0, "2021-04-30", "", " DiasP$ 90 Nrocuotas$ 0 loc:nrocuotas 1 "},
      {"", "2021-01-01", 0, "2021-01-31", "", " DiasP$ 31 Nrocuotas$ 0 loc:nrocuotas 1 "},
      {"X", "2020-12-20", 0, "2021-01-10", "", " DiasP$ 21 Nrocuotas$ 0 loc:nrocuotas 1 "},
      {"", "2021-01-31", 0, "2021-02-01", "", " DiasP$ 1 Nrocuotas$ 0 loc:nrocuotas 1 "},
  };
  for (const auto& c : cases) {
    auto loan = with(verified_loan);
    loan["msp"]["Tp_Dias"] = c.tp_dias;
    loan["msp"]["F_Ult_Dscto"] = c.last_deduction;
    loan["msp"]["Amortizacion"] = c.amortizacion;
    // Only the end of the period changes. F_Ini stays at 1 February 2021, even where that is later
    // than F_Fin, and the days still run from the last deduction to F_Fin.
    loan["cpr"]["F_Fin"] = c.period_end;
    // Index 2 is Msp:CuotasAtrasadas and index 1 is Msp:VerificaPag in verified_loan; reordering
    // that list would make these tests change the wrong switch.
    loan["settings"][2]["value"] = c.overdue_setting;
    auto r = run(loan);
    ASSERT_EQ(r.trace.size(), 5u) << c.last_deduction << " " << c.period_end;
    EXPECT_THAT(r.trace[3], HasSubstr(c.counted));
  }
}

TEST(InstallmentDueCheck, VerificationSettingIsClippedAndUpperCased) {
  const std::pair<const char*, bool> cases[] = {{"S", true}, {"s", true}, {"S ", true}, {"Si", false}, {"", false}};
  for (const auto& [setting, verified] : cases) {
    auto loan = with(verified_loan);
    loan["settings"][1]["value"] = setting;
    auto r = run(loan);
    // rfind with position 0 matches only at the start of the line. The size is tested first, since
    // without verification there may be no second line. "Si" must not count as S: the whole value
    // is compared, not its first letter.
    EXPECT_EQ(r.trace.size() > 1 && r.trace[1].rfind(" Veri_pag", 0) == 0, verified) << "'" << setting << "'";
  }
}

// ------------------------------------------------------ day-count interest

const char* const january_interest = R"({
  "msp": {"Pag_Interes": "A", "I": 24, "Per_I": 15, "F_Ult_Int": "2021-01-15"},
  "cmp": {"Cpto_I": "I01"}})";

// 15 January plus 30 days is 14 February, past the period's end on 31 January, so no interest is
// charged, while the capital row stays. The note is the one line that depends on MSPDEBUGINT: "0"
// and a missing switch must give the same trace.
TEST(DayCountInterest, NotDueWritesItsNoteOnlyWhenTheSwitchSaysOne) {
  auto loan = with(R"({"msp": {"Per_I": 30}, "switches": {"MSPDEBUGINT": "1"}})", with(january_interest));
  const Trace before = {
      capital_line_K01, "LOC:TpCalcInt", " MSP:EMPLEADO E1 SldTtl$ 10000 Saldo$ 10000 CMP:Vlr_I_Exc 0",
      " MSP:EMPLEADO E1 MSP:F_Ult_Int 15.01.2021 MSP:Per_I 30 MSP:F_Ult_Int + MSP:Per_I14.02.2021 CPR:F_Fin "
      "31.01.2021 DiasExc# 0 CPR:F_Fin + DiasExc# 31.01.2021"};
  Trace with_note = before;
  with_note.push_back(
      "Prestamo P1 empleado E1 Intereses No Generados  MSP:F_Ult_Int 15.01.2021 + MSP:Per_I 30 Mayor que CPR:F_Fin "
      "31.01.2021 +  DiasExc# 0");
  auto r = run(loan);
  EXPECT_EQ(r.trace, with_note);
  EXPECT_EQ(rows_of(r), (std::vector<Row>{{"K01", 500}}));

  loan["switches"]["MSPDEBUGINT"] = "0";
  EXPECT_EQ(run(loan).trace, before);
  loan.erase("switches");
  EXPECT_EQ(run(loan).trace, before);
}

// The trace shows two day counts. The calendar gives 28 days from 31 January to 28 February; a
// blank Tp_Dias then makes it 30 + (28 - 31) = 27. The rate is 12 / 100 / 360 * 27 = 0.009, and
// 10000 * 0.009 = 90.
TEST(DayCountInterest, ThirtyDayMonthsFromTheThirtyFirst) {
  auto r = run(with(R"({"msp": {"F_Ult_Int": "2021-01-31", "Per_I": 28, "Tp_Dias": "", "I": 12},
                        "cpr": {"F_Ini": "2021-02-01", "F_Fin": "2021-02-28"}})",
                    with(january_interest)));
  ASSERT_EQ(r.trace.size(), 7u);
  EXPECT_EQ(
      r.trace[4],
      " DiaInt$ 28 FchFnlInt$ 28.02.2021 MSP:F_Ult_Int31.01.2021 CPR:F_Fin 28.02.2021 CPR:F_Ini 01.02.2021 DiaPrd# 28");
  EXPECT_EQ(r.trace[5], " MSP:EMPLEADO E1 PrcInt$ 0.009 MSP:I 12 DiaAno$ 360 DiaInt$ 27 MSP:Pag_Interes A CuotaK$ 500");
  EXPECT_EQ(r.trace[6], " MSP:EMPLEADO E1 VlrInt$ 90 SldTtl$ 10000 PrcInt$ 0.009");
  EXPECT_EQ(rows_of(r), (std::vector<Row>{{"K01", 500}, {"I01", 90}}));
}

TEST(DayCountInterest, AmountsByModeTypeAndExclusion) {
  struct Case {
    const char* what;
    const char* patch;
    std::vector<Row> rows;
  };
  // The amounts rest on 15 days, not on the 16 between 15 and 31 January: 24 / 100 / 365.25 * 15
  // of 10000 is 98.56, so 99. Mode V takes the same rate on 10000 - 500 = 9500, which is 93.6, so
  // 94. Lower-case j divides by 360 and gives 100, unlike the due check, where j counts as J does.
  // A Per_I of 16 ends on 31 January itself and is still due; 17 is not.
  const Case cases[] = {
      {"actual days, capped period", "{}", {{"K01", 500}, {"I01", 99}}},
      {"mode V charges the balance left after the installment",
       R"({"msp": {"Pag_Interes": "V"}})",
       {{"K01", 500}, {"I01", 94}}},
      {"lower-case j counts 30-day months here", R"({"msp": {"Tp_Dias": "j"}})", {{"K01", 500}, {"I01", 100}}},
      {"an exclusion above the balance charges nothing", R"({"cmp": {"Vlr_I_Exc": 20000}})", {{"K01", 500}}},
      {"due on the limit day", R"({"msp": {"Per_I": 16}})", {{"K01", 500}, {"I01", 99}}},
      {"one day after the limit: not due", R"({"msp": {"Per_I": 17}})", {{"K01", 500}}},
  };
  for (const auto& c : cases) EXPECT_EQ(rows_of(run(with(c.patch, with(january_interest)))), c.rows) << c.what;
}

// A Per_I of 0 and a missing F_Ult_Int count as empty. They come back as 15 and as the loan's
// start, and the due date is built on them: 20 December plus 15 days is 4 January.
TEST(DayCountInterest, EmptyInterestFieldsTakeTheirDefaultsInTheBuffer) {
  auto r = run(with(R"({"msp": {"Per_I": 0, "F_Ult_Int": null, "F_Inicio": "2020-12-20"},
                        "cpr": {"F_Ini": "2021-01-01", "F_Fin": "2021-01-15"}})",
                    with(january_interest)));
  EXPECT_EQ(r.Per_I, 15);
  EXPECT_EQ(r.F_Ult_Int, date("2020-12-20"));
  ASSERT_GE(r.trace.size(), 4u);
  EXPECT_THAT(r.trace[3], HasSubstr(" MSP:F_Ult_Int 20.12.2020 MSP:Per_I 15 MSP:F_Ult_Int + MSP:Per_I04.01.2021 "));

  // A negative interest period stays as it is.
  EXPECT_EQ(run(with(R"({"msp": {"Per_I": -3}})", with(january_interest))).Per_I, -3);
}

// ------------------------------------------------- method selection, N, F

TEST(InterestMethodSelection, SettingPicksTheMethod) {
  struct Case {
    const char* setting;  // nullptr: unset
    const char* shown;
    const char* next_line_starts;
  };
  // The setting is cut to 4 characters, clipped and upper-cased, then compared whole. "NO" and
  // "FLAT" are therefore neither N nor F and fall to the day-count method, as do a blank and a
  // missing setting. The start of the next trace line tells which method ran.
  const Case cases[] = {
      {"N", "LOC:TpCalcInt N", " MSP:EMPLEADO E1 PrcInt$"},
      {"n", "LOC:TpCalcInt N", " MSP:EMPLEADO E1 PrcInt$"},
      {"N ", "LOC:TpCalcInt N", " MSP:EMPLEADO E1 PrcInt$"},
      {"f", "LOC:TpCalcInt F", "SldTtl$ "},
      {"NO", "LOC:TpCalcInt NO", " MSP:EMPLEADO E1 SldTtl$"},
      {"", "LOC:TpCalcInt", " MSP:EMPLEADO E1 SldTtl$"},
      {nullptr, "LOC:TpCalcInt", " MSP:EMPLEADO E1 SldTtl$"},
      {"FLATX", "LOC:TpCalcInt FLAT", " MSP:EMPLEADO E1 SldTtl$"},  // cut to 4 characters
  };
  for (const auto& c : cases) {
    auto loan = with(january_interest);
    if (c.setting) loan["settings"].push_back({{"concept", "I01"}, {"name", "MSP:TpCalcInt"}, {"value", c.setting}});
    auto r = run(loan);
    ASSERT_GE(r.trace.size(), 3u);
    EXPECT_EQ(r.trace[1], c.shown);
    EXPECT_EQ(r.trace[2].rfind(c.next_line_starts, 0), 0u) << r.trace[2];
  }
}

// These settings replace the fixture's, so Msp:DEBUG is gone and the trace starts at the interest
// step with no capital line before it.
const char* const method_N = R"({
  "msp": {"Pag_Interes": "A", "I": 24, "Tp_Dias": ""},
  "cmp": {"Cpto_I": "I01"},
  "cpr": {"F_Ini": "2021-01-01", "F_Fin": "2021-01-15"},
  "settings": [{"concept": "I01", "name": "MSP:TpCalcInt", "value": "N"},
               {"concept": "I01", "name": "MSP:DebugInt", "value": "S"}]})";

// The rate is 24 / 100 / 360 * 15 days = 0.01, so 10000 gives 100. In mode A nothing is taken off
// for the installment.
TEST(PeriodDaysInterest, ProratesTheYearlyRateByThePeriodDays) {
  auto r = run(with(method_N));
  EXPECT_EQ(r.trace, (Trace{"LOC:TpCalcInt N", " MSP:EMPLEADO E1 PrcInt$ 0.01 MSP:I 24 DiaAno$ 360 DiaInt$ 15",
                            " MSP:EMPLEADO E1 VlrInt$ 100 SldTtl$ 10000 PrcInt$ 0.01",
                            " MSP:EMPLEADO E1 CuotaK$ 500 SldTtl$ 10000 VlrInt$ 100"}));
  EXPECT_EQ(rows_of(r), (std::vector<Row>{{"K01", 500}, {"I01", 100}}));
}

// A Dias_Max of 10.7 counts as 10 whole days: 24 / 100 / 360 * 10 of 10000 is 66.67, so 67, where
// 10.7 days would give 71. A rate of 0 appends no interest row.
TEST(PeriodDaysInterest, AmountsByModeAndType) {
  const std::pair<const char*, std::vector<Row>> cases[] = {
      // V: 100 - round((500 - 100) * 0.01) = 96.
      {R"({"msp": {"Pag_Interes": "V"}})", {{"K01", 500}, {"I01", 96}}},
      // J: 24 / 100 / 365.25 * 15 of 10000 = 98.56 -> 99.
      {R"({"msp": {"Tp_Dias": "J"}})", {{"K01", 500}, {"I01", 99}}},
      {R"({"msp": {"Tp_Dias": "j"}})", {{"K01", 500}, {"I01", 100}}},
      // The payroll type caps the days: 10 days of 24% a year on 10000.
      {R"({"tnm": {"Dias_Max": 10.7}})", {{"K01", 500}, {"I01", 67}}},
      {R"({"msp": {"I": 0}})", {{"K01", 500}}},
  };
  for (const auto& [patch, rows] : cases) EXPECT_EQ(rows_of(run(with(patch, with(method_N)))), rows) << patch;
}

const char* const method_F = R"({
  "msp": {"Pag_Interes": "A", "I": 2},
  "cmp": {"Cpto_I": "I01"},
  "settings": [{"concept": "I01", "name": "MSP:TpCalcInt", "value": "F"},
               {"concept": "I01", "name": "MSP:DebugInt", "value": "S"}]})";

// The base is 2000 - 1000 = 1000 and the interest 20, so the installment of 1500 is lowered to
// 1020 in the trace.
TEST(FlatRateInterest, LowersTheInstallmentToBasePlusInterest) {
  auto r = run(with(R"({"msp": {"Cuota": 1500}, "cmp": {"Vlr_I_Exc": 1000},
                        "balances": [{"concept": "K01", "loan": "P1", "balance": 2000}]})",
                    with(method_F)));
  EXPECT_EQ(r.trace,
            (Trace{"LOC:TpCalcInt F", "SldTtl$ 2000", "SldTtl$ - CMP:Vlr_I_Exc 1000 CMP:Vlr_I_Exc 1000 MSP:I 2",
                   "VlrInt$ 20 SldTtl$ 1000 PrcInt$ 0.02", "VlrInt$ 20 SldTtl$ 1000 CuotaK$ 1500",
                   "VlrInt$ FINAL 20 SldTtl$ 1000 CuotaK$ 1020 PrcInt$ 0.02 MSP:Pag_Interes A"}));
  // The capital row was appended before interest and keeps its amount.
  EXPECT_EQ(rows_of(r), (std::vector<Row>{{"K01", 1500}, {"I01", 20}}));
}

TEST(FlatRateInterest, AmountsByModeAndBalance) {
  struct Case {
    const char* what;
    const char* patch;
    std::vector<Row> rows;
    const char* last_line;
  };
  // Mode V with an installment: 3000 * 0.02 = 60, less (500 - 60) * 0.02 = 8.8 rounded to 9,
  // leaves 51. With no installment the 60 stands. A balance of 100 less an exclusion of 500 gives
  // a base of -400, which earns no interest but still pulls CuotaK$ down to -400; the capital row
  // keeps its 100. An exclusion of 0.5 leaves 999.5, rounded to 1000.
  const Case cases[] = {
      {"mode V with no installment: no reduction",
       R"({"msp": {"Pag_Interes": "V", "Cuota": 0}, "balances": [{"concept": "K01", "loan": "P1", "balance": 3000}]})",
       {{"I01", 60}},
       "VlrInt$ FINAL 60 SldTtl$ 3000 CuotaK$ 0 PrcInt$ 0.02 MSP:Pag_Interes V"},
      {"mode V reduces by the interest on the installment beyond the interest",
       R"({"msp": {"Pag_Interes": "V"}, "balances": [{"concept": "K01", "loan": "P1", "balance": 3000}]})",
       {{"K01", 500}, {"I01", 51}},
       "VlrInt$ FINAL 51 SldTtl$ 3000 CuotaK$ 500 PrcInt$ 0.02 MSP:Pag_Interes V"},
      {"a balance below the exclusion: no interest, installment down to the negative base",
       R"({"cmp": {"Vlr_I_Exc": 500}, "balances": [{"concept": "K01", "loan": "P1", "balance": 100}]})",
       {{"K01", 100}},
       "VlrInt$ FINAL 0 SldTtl$ -400 CuotaK$ -400 PrcInt$ 0.02 MSP:Pag_Interes A"},
      {"the exclusion is rounded to a whole base",
       R"({"cmp": {"Vlr_I_Exc": 0.5}, "balances": [{"concept": "K01", "loan": "P1", "balance": 1000}]})",
       {{"K01", 500}, {"I01", 20}},
       "VlrInt$ FINAL 20 SldTtl$ 1000 CuotaK$ 500 PrcInt$ 0.02 MSP:Pag_Interes A"},
  };
  for (const auto& c : cases) {
    auto r = run(with(c.patch, with(method_F)));
    EXPECT_EQ(rows_of(r), c.rows) << c.what;
    EXPECT_EQ(r.trace.back(), c.last_line) << c.what;
  }
}

// ------------------------------------------------------ additional charge

TEST(AdditionalCharge, ProportionalToBaseRateAndPeriodDays) {
  struct Case {
    const char* what;
    const char* patch;
    std::vector<Row> rows;
  };
  // The base loan of these cases; its 9-character concept also shows that the additional concept
  // is cut to ADIC.
  const char* const charged = R"({
    "msp": {"Prc_Adic": 1.5, "Vlr_Base": 20000},
    "cmp": {"Cpto_Adic": "ADICIONAL", "Vlr_Min_Adic": 1000},
    "cpr": {"F_Ini": "2021-03-01", "F_Fin": "2021-03-31"}})";
  // The charge grows by 0.01 a day here: 0.3 for 30 days, 0.31 for 31, and a cap of 30.9 still
  // gives 0.3. The base must exceed the minimum, so one equal to it is charged nothing. A divisor
  // of 0 also gives no row, and a loan with no balance gets no charge either.
  const Case cases[] = {
      {"31 days capped at 30", "{}", {{"K01", 500}, {"ADIC", 0.3}}},
      {"a fractional cap counts its whole days", R"({"tnm": {"Dias_Max": 30.9}})", {{"K01", 500}, {"ADIC", 0.3}}},
      {"uncapped", R"({"tnm": {"Dias_Max": 31}})", {{"K01", 500}, {"ADIC", 0.31}}},
      {"a base equal to the minimum", R"({"msp": {"Vlr_Base": 1000}})", {{"K01", 500}}},
      {"a loan with no balance", R"({"balances": []})", {}},
      {"no days", R"({"tnm": {"Dias_Max": 0}})", {{"K01", 500}}},
      {"no divisor", R"({"tnm": {"Div_Adic": 0}})", {{"K01", 500}}},
      {"no concept", R"({"cmp": {"Cpto_Adic": " "}})", {{"K01", 500}}},
  };
  for (const auto& c : cases) EXPECT_EQ(rows_of(run(with(c.patch, with(charged)))), c.rows) << c.what;
}

// Unlike interest, which is rounded to whole amounts, the charge keeps its decimals. The tolerance
// allows for the last bits of floating-point arithmetic.
TEST(AdditionalCharge, KeepsItsFractions) {
  auto r = run(with(R"({"msp": {"Prc_Adic": 1, "Vlr_Base": 123456.78}, "cmp": {"Cpto_Adic": "ADIC"}})"));
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_NEAR(r.rows[1].Valor, 1.2345678, 1e-12);
}

// -------------------------------------------------------- extreme values

TEST(ExtremeValues, GiveDefinedResults) {
  // Amounts whose sums or products leave the range of a double, day counts at both ends of a
  // 32-bit integer, and dates next to the end of year 9999, where adding days runs past the
  // calendar.
  const char* const patches[] = {
      R"({"msp": {"Cuota": 1e308}, "balances": [{"concept": "K01", "loan": "P1", "balance": 1e308}]})",
      R"({"msp": {"Cuota": -1e308}})",
      R"({"msp": {"Prc_Adic": 1e308, "Vlr_Base": 1e308}, "cmp": {"Cpto_Adic": "ADIC"}})",
      R"({"msp": {"Pag_Interes": "A", "I": 1e308, "Per_I": 2147483647, "F_Ult_Int": "9999-12-31"},
          "cmp": {"Cpto_I": "I01"}, "switches": {"MSPDEBUGINT": "1"}})",
      R"({"msp": {"Pag_Interes": "V", "I": -1e308, "Per_I": -2147483648}, "cmp": {"Cpto_I": "I01"}})",
      R"({"msp": {"F_Ult_Dscto": "9999-12-31", "Amortizacion": 2147483647, "Tp_Dias": ""},
          "cpr": {"F_Ini": "9999-12-01", "F_Fin": "9999-12-31"},
          "settings": [{"concept": "K01", "name": "Msp:DEBUG", "value": "S"},
                       {"concept": "K01", "name": "Msp:VerificaPag", "value": "S"},
                       {"concept": "K01", "name": "Msp:CuotasAtrasadas", "value": "S"}]})",
      R"({"msp": {"F_Ult_Dscto": "1801-01-01", "Amortizacion": -2147483648, "Tp_Dias": "J"},
          "cpr": {"F_Ini": "9999-12-01", "F_Fin": "9999-12-31"},
          "settings": [{"concept": "K01", "name": "Msp:DEBUG", "value": "S"},
                       {"concept": "K01", "name": "Msp:VerificaPag", "value": "S"},
                       {"concept": "K01", "name": "Msp:CuotasAtrasadas", "value": "S"}]})",
  };
  // No exact amounts are expected here. Each loan runs twice and must give the same rows and
  // trace, which a result taken from undefined arithmetic or leftover state could fail to do.
  for (const char* patch : patches) {
    auto first = run(with(patch));
    auto again = run(with(patch));
    EXPECT_EQ(rows_of(first), rows_of(again)) << patch;
    EXPECT_EQ(first.trace, again.trace) << patch;
    // NaN fails this comparison as well as zero and negative amounts, so such a value can never be
    // appended unnoticed.
    for (const auto& row : first.rows) EXPECT_GT(row.Valor, 0) << patch;
    // A trace record holds 1500 characters, and even numbers near 1e308 must not push a line
    // beyond it.
    for (const auto& line : first.trace) EXPECT_LE(line.size(), 1500u) << patch;
  }
}

}  // namespace
