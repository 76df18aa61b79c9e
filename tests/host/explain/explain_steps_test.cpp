// explain's lines after the trace: each step it states is done again here
// from the values it shows, in the module's order of operations, and must
// give the row the liquidation writes to the bit; every row has its amount
// in the closing lines.  On the demo, a synthetic payroll and random
// payrolls, on both engines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/output/amount_text.h"
#include "outside/runtime/decimal_rounding.h"
#include "postgres_payroll.h"

namespace payroll_test {
namespace {

using ::testing::HasSubstr;

std::string bits(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

// An amount or a figure as explain shows it: "1,234.50", "729.00 (exactly
// 729.0000000000001)", "0.6".
const std::regex shown_number(R"(^(-?(?:inf|nan|[0-9][0-9,]*(?:\.[0-9]+)?))(?: \(exactly ([^)]+)\))?)");

std::optional<double> number_at(const std::string& text) {
  std::smatch m;
  if (!std::regex_search(text, m, shown_number)) return std::nullopt;
  std::string digits = m[2].matched ? m[2].str() : m[1].str();
  digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
  return std::strtod(digits.c_str(), nullptr);
}

// The value shown after `marker` in `line` (the last one when `last`).
double after(const std::string& line, const std::string& marker, bool last = false) {
  const std::size_t at = last ? line.rfind(marker) : line.find(marker);
  const std::optional<double> value =
      at == std::string::npos ? std::nullopt : number_at(line.substr(at + marker.size()));
  EXPECT_TRUE(value) << "no value after '" << marker << "' in: " << line;
  return value.value_or(0);
}

bool starts(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

// One loan of an explanation: its rows as listed first (CPTO|bits) and the
// lines after its trace (without their four blanks).
struct ShownLoan {
  std::string header;
  std::vector<std::string> rows;  // "CPTO|amount" as listed, to the cent
  std::vector<std::string> steps;
  std::vector<std::string> closing;  // "row N  CPTO  amount — line"
  bool no_row = false;
};

std::vector<ShownLoan> shown_loans(const std::string& out) {
  static const std::regex listed(R"(^  [0-9]+  (.*)  (\S+)$)");
  std::vector<ShownLoan> loans;
  std::stringstream lines(out);
  enum { rows, trace, steps, closing } part = rows;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (starts(line, "employee ")) {
      loans.emplace_back().header = line;
      part = rows;
    } else if (loans.empty()) {
      ADD_FAILURE() << "a line before the first loan: " << line;
    } else if (starts(line, "  trace line ")) {
      part = trace;
    } else if (line == "  what the trace does not show") {
      part = steps;
    } else if (line == "  the rows and the line that gives each amount") {
      part = closing;
    } else if (line == "  no row") {
      loans.back().no_row = true;
    } else if (part == rows && std::regex_match(line, m, listed)) {
      loans.back().rows.push_back(m[1].str() + "|" + m[2].str());
    } else if ((part == steps || part == closing) && starts(line, "    ")) {
      (part == steps ? loans.back().steps : loans.back().closing).push_back(line.substr(4));
    }
  }
  return loans;
}

// The closing line of the row whose amount `line` gives (its text after
// " — "), as "CPTO|bits"; nothing when no row names it.
std::optional<std::string> row_from(const ShownLoan& loan, const std::string& source) {
  static const std::regex row(R"(^row ([0-9]+)  (.*)  (\S+(?: \(exactly [^)]+\))?) — (.*)$)");
  for (const std::string& line : loan.closing) {
    std::smatch m;
    if (std::regex_match(line, m, row) && m[4] == source) return m[2].str() + "|" + bits(*number_at(m[3].str()));
  }
  return std::nullopt;
}

// The row a step gives: `amount` when above 0, named by `source`; none else.
void expect_row(const ShownLoan& loan, const std::string& source, const std::string& concept_code, double amount) {
  if (amount > 0)
    EXPECT_EQ(row_from(loan, source), concept_code + "|" + bits(amount)) << source;
  else
    EXPECT_EQ(row_from(loan, source), std::nullopt) << source;
}

std::string concept_of(const ShownLoan& loan, const std::string& source) {
  const std::optional<std::string> row = row_from(loan, source);
  return row ? row->substr(0, row->find('|')) : "";
}

// Every step the loan's lines state, done again from the values they show.
void check_steps(const ShownLoan& loan) {
  SCOPED_TRACE(loan.header);
  double paid = 0, listed_paid = 0, capital = 0, installment = 0, balance = 0;
  bool payments = false;
  for (const std::string& line : loan.steps) {
    if (starts(line, "ledger row ") && line.ends_with(": counted"))
      paid += after(line, ", amount ") - after(line, ", discount ");
    if (starts(line, "ledger payments: ")) {
      listed_paid = after(line, "ledger payments: ");
      EXPECT_EQ(bits(listed_paid), bits(paid));
      payments = true;
    }
    if (starts(line, "capital installment: MSP:Cuota ")) {
      capital = after(line, "MSP:Cuota ");
      balance = after(line, "at most the balance ");
      if (balance < capital) capital = balance;
      EXPECT_EQ(bits(after(line, ": ", true)), bits(capital));
    }
    if (starts(line, "capital installment: the ledger payments ")) {
      const double room = balance - capital;
      EXPECT_EQ(bits(after(line, "the balance less the installment, ")), bits(room));
      if (listed_paid > room) capital = balance - listed_paid;
      EXPECT_EQ(bits(after(line, line.find("so it stays ") == std::string::npos ? ": " : "so it stays ", true)),
                bits(capital));
    }
    if (starts(line, "interest: the installment ")) {
      EXPECT_EQ(bits(after(line, "the installment ")), bits(capital));
      installment = capital;
      const double base = after(line, "at most the interest base "), interest = after(line, " plus the interest ");
      if (base + interest < installment) installment = base + interest;
      EXPECT_EQ(bits(after(line, "): ", true)), bits(installment));
    }
    if (starts(line, "interest, mode V: ")) {
      const double interest = after(line, "the interest ");
      EXPECT_EQ(bits(after(line, "the installment ")), bits(installment));
      const double rate = after(line, "MSP:I ") / 100 / after(line, "DiaAno$ ") * after(line, "DiaInt$ ");
      const double lowered = interest - runtime::round_to_whole((installment - interest) * rate);
      EXPECT_EQ(bits(after(line, ": ", true)), bits(lowered));
      const std::string source = "the interest of mode V above";
      expect_row(loan, source, concept_of(loan, source), lowered);
    }
    if (starts(line, "interest: VlrInt$ ")) {
      const bool final_line = starts(line, "interest: VlrInt$ FINAL ");
      const double interest = after(line, final_line ? "VlrInt$ FINAL " : "VlrInt$ ");
      const std::string number =
          line.substr(line.find(" of trace line ") + 4, line.find(", deducted") - line.find(" of trace line ") - 4);
      const std::string source = number + (final_line ? " (VlrInt$ FINAL)" : " (VlrInt$)");
      expect_row(loan, source, concept_of(loan, source), interest);
    }
    if (starts(line, "additional charge: MSP:Prc_Adic ") && line.find(" x ") != std::string::npos) {
      const double charge = after(line, "MSP:Prc_Adic ") / 100 * after(line, "MSP:Vlr_Base ") *
                            after(line, "DiaPrd# ") * after(line, "TNM:Fac_Adic ") /
                            (after(line, "TNM:Div_Adic ") * 1000);
      EXPECT_EQ(bits(after(line, "): ", true)), bits(charge));
      const std::string source = "the additional charge above";
      expect_row(loan, source, concept_of(loan, source), charge);
    }
  }
  if (payments)
    expect_row(loan, "the capital installment above", concept_of(loan, "the capital installment above"), capital);
  // Every row listed has its amount, the same to the bit, in the closing
  // lines, each with the line that gives it.
  EXPECT_EQ(loan.closing.size(), loan.rows.size());
  EXPECT_EQ(loan.no_row, loan.rows.empty());
  for (std::size_t i = 0; i < loan.rows.size() && i < loan.closing.size(); ++i) {
    static const std::regex row(R"(^row ([0-9]+)  (.*)  (\S+(?: \(exactly [^)]+\))?) — (.*)$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(loan.closing[i], m, row)) << loan.closing[i];
    EXPECT_EQ(m[1].str(), std::to_string(i + 1));
    EXPECT_EQ(m[2].str() + "|" + host::amount_for_people(*number_at(m[3].str())), loan.rows[i]);
    EXPECT_NE(m[4].str(), "as the run appended it");
  }
}

struct Totals {
  std::size_t loans = 0, rows = 0;
  std::size_t exact = 0;                     // closing lines that show an amount exactly
  std::map<std::string, std::size_t> steps;  // how many lines of each kind of step
};

// Liquidates, then explains every `step`-th employee: the rows of their
// closing lines are the rows the liquidation wrote, to the bit, and each
// loan's steps give them.
void check_explained(BothEngines& both, Engine engine, const std::string& period, const std::string& type,
                     std::size_t step, Totals& totals) {
  const Outcome run = both.folder.tarvos(liquidate_args(both.database(engine), period, type));
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::vector<std::string>> written;
  for (const std::string& line : both.tab_n(engine)) {
    std::vector<std::string> f;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '|');) f.push_back(field);
    ASSERT_EQ(f.size(), 7u) << line;
    if (f[0] == period) written[f[2]].push_back(f[5] + "|" + f[6]);
  }
  const std::vector<std::string> employees = both.rows(engine, "SELECT DISTINCT EMPLEADO FROM MSP ORDER BY 1");
  for (std::size_t i = 0; i < employees.size(); i += step) {
    const Outcome explained = both.folder.tarvos(
        {"explain", both.database(engine), "--period", period, "--payroll-type", type, "--employee", employees[i]});
    ASSERT_EQ(explained.status, 0) << employees[i] << ": " << explained.err;
    std::vector<std::string> listed;
    for (const ShownLoan& loan : shown_loans(explained.out)) {
      check_steps(loan);
      // The closing lines give each row's amount to the bit.
      static const std::regex row(R"(^row ([0-9]+)  (.*)  (\S+(?: \(exactly [^)]+\))?) — (.*)$)");
      for (const std::string& line : loan.closing) {
        std::smatch m;
        if (std::regex_match(line, m, row)) listed.push_back(m[2].str() + "|" + bits(*number_at(m[3].str())));
      }
      ++totals.loans;
      totals.rows += loan.rows.size();
      for (const std::string& line : loan.steps) ++totals.steps[line.substr(0, line.find(':'))];
      for (const std::string& line : loan.closing) totals.exact += line.find(" (exactly ") != std::string::npos;
    }
    std::vector<std::string> expected = written[employees[i]];
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected) << "employee " << employees[i];
    if (testing::Test::HasFailure()) return;
  }
}

class ExplainSteps : public testing::TestWithParam<Engine> {};

TEST_P(ExplainSteps, GiveEveryRowToTheBitOnTheDemo) {
  BothEngines both;
  ASSERT_EQ(both.folder.tarvos({"init", "--demo", both.sqlite_path()}).status, 0);
  if (GetParam() == Engine::postgres) both.copy_to_postgres();
  Totals totals;
  for (const char* period : {"2023-02", "2023-03"}) check_explained(both, GetParam(), period, "M", 1, totals);
  EXPECT_GT(totals.rows, 20u);
  EXPECT_GT(totals.steps["interest, mode V"], 1u);
  EXPECT_GT(totals.steps["additional charge"], 1u);
}

TEST_P(ExplainSteps, GiveEveryRowToTheBitOnASyntheticPayroll) {
  BothEngines both;
  ASSERT_EQ(both.folder.tarvos({"init", "--synthetic", "600", "--seed", "7", both.sqlite_path()}).status, 0);
  if (GetParam() == Engine::postgres) both.copy_to_postgres();
  Totals totals;
  check_explained(both, GetParam(), "2023-03", "M", 4, totals);
  EXPECT_GT(totals.loans, 100u);
  EXPECT_GT(totals.steps["interest, mode V"], 2u);
  EXPECT_GT(totals.steps["ledger row 1"], 5u);
}

TEST_P(ExplainSteps, GiveEveryRowToTheBitOnRandomPayrolls) {
  Totals totals;
  for (const int seed : {53, 61}) {
    BothEngines both;
    ASSERT_TRUE(both.random_payroll(GetParam(), seed, 300));
    check_explained(both, GetParam(), "P", "T", 2, totals);
  }
  EXPECT_GT(totals.loans, 200u);
  EXPECT_GT(totals.steps["interest, mode V"], 5u);
  EXPECT_GT(totals.steps["additional charge"], 5u);
  EXPECT_GT(totals.steps["no capital concept"], 2u);
  EXPECT_GT(totals.exact, 5u);
}

INSTANTIATE_TEST_SUITE_P(Engines, ExplainSteps, testing::Values(Engine::sqlite, Engine::postgres),
                         [](const auto& info) { return engine_name(info.param); });

}  // namespace
}  // namespace payroll_test
