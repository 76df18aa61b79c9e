// The exact amount text that the CSV, the diff and the report write: fixed
// notation as a payroll reads amounts, the fewest digits that read back as
// the same double, and the CSV's VALOR field exactly that text; and an
// amount as a person reads it, to the cent in groups of three.
#include "host/output/amount_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "host/output/csv_writer.h"
#include "printed_name.h"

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

struct PeopleCase {
  const char* what;
  double amount;
  const char* shown;
};

void PrintTo(const PeopleCase& c, std::ostream* out) { *out << c.what; }

class AmountForPeople : public testing::TestWithParam<PeopleCase> {};

// The decimal of 15 significant digits rounded to the cent, halves away
// from zero, as the runtime rounds whole amounts; never the binary value
// rounded half to even as printf does it.
TEST_P(AmountForPeople, IsTheCentOfTheFifteenDigitDecimalInGroupsOfThree) {
  EXPECT_EQ(host::amount_for_people(GetParam().amount), GetParam().shown);
  EXPECT_EQ(host::amount_for_people(std::optional<double>(GetParam().amount)), GetParam().shown);
}

const PeopleCase people_cases[] = {
    {"zero", 0, "0.00"},
    {"negative zero", -0.0, "0.00"},
    {"a negative amount below half a cent", -0.004, "0.00"},
    {"a negative thousandth", -0.001, "0.00"},
    {"half a cent up", 0.005, "0.01"},
    {"an eighth, a half up", 0.125, "0.13"},
    {"2.675 whose double lies below it", 2.675, "2.68"},
    {"minus 2.675 away from zero", -2.675, "-2.68"},
    {"binary noise above a tenth", 680.4000000000001, "680.40"},
    {"binary noise above a whole", 729.0000000000001, "729.00"},
    {"binary noise in a difference", 48.60000000000002, "48.60"},
    {"a carry into a new thousand", 999.999, "1,000.00"},
    {"a carry through every digit", 9999999.995, "10,000,000.00"},
    {"cents in groups", 1234.5, "1,234.50"},
    {"negative cents in groups", -1234.5, "-1,234.50"},
    {"a hundred thousand", 100000, "100,000.00"},
    {"millions", 5870222, "5,870,222.00"},
    {"millions and more", 4133400, "4,133,400.00"},
    {"hundreds of millions", 143478932, "143,478,932.00"},
    {"a sum with noise", 20725.600000000002, "20,725.60"},
    {"billions", -12345678901.25, "-12,345,678,901.25"},
    {"beyond fifteen digits", 1e20, "100,000,000,000,000,000,000.00"},
    {"infinity", std::numeric_limits<double>::infinity(), "inf"},
    {"minus infinity", -std::numeric_limits<double>::infinity(), "-inf"},
};

INSTANTIATE_TEST_SUITE_P(Amounts, AmountForPeople, testing::ValuesIn(people_cases), test_support::PrintedName());

}  // namespace
