// A count and its noun: the singular for one alone, the plural for every
// other count, zero and negative counts included, and an irregular plural
// when given.
#include "host/output/counted_noun.h"

#include <gtest/gtest.h>

namespace {

TEST(CountedNoun, IsSingularForOneAloneAndTakesAnIrregularPlural) {
  const struct {
    std::int64_t count;
    const char* noun;
    const char* plural;
    const char* text;
  } cases[] = {
      {1, "loan", "", "1 loan"},          {2, "loan", "", "2 loans"},           {0, "row", "", "0 rows"},
      {-1, "row", "", "-1 rows"},         {11, "loan", "", "11 loans"},         {1953, "thread", "", "1953 threads"},
      {1, "entry", "entries", "1 entry"}, {3, "entry", "entries", "3 entries"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::counted(c.count, c.noun, c.plural), c.text) << c.count << " " << c.noun;
}

}  // namespace
