// The pieces of the command line that need no process: the subcommand a
// mistyped word stands for.
#include <gtest/gtest.h>

#include "host/cli/command_suggestion.h"

namespace {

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

}  // namespace
