// The pieces of the command's manners that need no process: the subcommand
// a mistyped word stands for, and the progress bar's line at any width.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/cli/command_suggestion.h"
#include "host/liquidation/progress_bar.h"

namespace {

using ::testing::HasSubstr;

TEST(CommandSuggestion, EditDistanceCountsSingleCharacterEdits) {
  EXPECT_EQ(host::edit_distance("", ""), 0u);
  EXPECT_EQ(host::edit_distance("init", ""), 4u);
  EXPECT_EQ(host::edit_distance("liquidate", "liquidat"), 1u);
  EXPECT_EQ(host::edit_distance("report", "rpeort"), 2u);
  EXPECT_EQ(host::edit_distance("kitten", "sitting"), 3u);
}

TEST(CommandSuggestion, ClosestNameIsThePrefixOrTheNearestWithinReach) {
  const std::vector<std::string> names = {"case", "diff", "init", "liquidate", "report"};
  const struct {
    const char* typed;
    const char* meant;  // nullptr: no suggestion
  } cases[] = {
      {"liq", "liquidate"}, {"liquidte", "liquidate"}, {"lqiuidate", "liquidate"}, {"dif", "diff"},
      {"raport", "report"}, {"cse", "case"},           {"payroll.db", nullptr},    {"x", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto found = host::closest_name(c.typed, names);
    if (c.meant == nullptr) {
      EXPECT_FALSE(found) << c.typed << " -> " << found.value_or("");
    } else {
      EXPECT_EQ(found.value_or("(none)"), c.meant) << c.typed;
    }
  }
}

TEST(ProgressLine, FitsEveryWidthAndTellsTheTimeLeft) {
  for (int columns : {200, 80, 60, 40, 30, 20, 10, 1}) {
    const std::string line = host::progress_line(1234, 98765, 2.5, columns);
    EXPECT_LT(line.size(), static_cast<std::size_t>(std::max(columns, 1))) << columns << ": " << line;
    if (columns >= 60) {
      EXPECT_EQ(line.front(), '[') << line;
    }
  }
  // 1234 loans in 2.5 s: 493.6 a second, the other 97531 in 3:18.
  EXPECT_THAT(host::progress_line(1234, 98765, 2.5, 120), HasSubstr("1234/98765 loans, 494 loans/s, 3:18 left"));
  EXPECT_THAT(host::progress_line(0, 10, 0, 120), HasSubstr("? left"));
  EXPECT_THAT(host::progress_line(1, 100000, 40, 120), HasSubstr("1111:06:00 left"));
}

}  // namespace
