// The exact amount text that the CSV, the diff and the report write: fixed
// notation as a payroll reads amounts, the fewest digits that read back as
// the same double, and the CSV's VALOR field exactly that text.
#include "host/output/amount_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "host/output/csv_writer.h"

namespace {

struct AmountCase {
  const char* what;
  double amount;
  std::string text;
};

const AmountCase amount_cases[] = {
    {"a whole amount", 1500, "1500"},
    {"a million, not in exponent notation", 1e6, "1000000"},
    {"cents", 1234.56, "1234.56"},
    {"a tenth, not its binary expansion", 0.1, "0.1"},
    {"a sum that is not a tenth's multiple", 0.1 + 0.2, "0.30000000000000004"},
    {"a small amount, not in exponent notation", 1e-7, "0.0000001"},
    {"a negative amount", -2.5, "-2.5"},
    {"zero", 0, "0"},
    {"negative zero", -0.0, "-0"},
    {"infinity", std::numeric_limits<double>::infinity(), "inf"},
    {"minus infinity", -std::numeric_limits<double>::infinity(), "-inf"},
};

TEST(AmountText, IsTheShortestFixedTextThatReadsBackAsTheAmountAndTheCsvWritesIt) {
  for (const AmountCase& c : amount_cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host::amount_text(c.amount), c.text);
    EXPECT_EQ(host::amount_text(std::optional<double>(c.amount)), c.text);
    if (std::abs(c.amount) < std::numeric_limits<double>::infinity()) {
      EXPECT_EQ(std::strtod(c.text.c_str(), nullptr), c.amount);
    }
    std::string line;
    host::append_csv_row(line, "E1", "L1", 1, "K01", c.amount);
    EXPECT_EQ(line, "E1,L1,1,K01," + c.text + "\r\n");
  }
  // The largest double in full, every digit of its integer part.
  const std::string largest = host::amount_text(std::numeric_limits<double>::max());
  EXPECT_EQ(largest.size(), 309u);
  EXPECT_EQ(largest.substr(0, 6), "179769");
  // A period without the row: an empty field.
  EXPECT_EQ(host::amount_text(std::optional<double>()), "");
}

}  // namespace
