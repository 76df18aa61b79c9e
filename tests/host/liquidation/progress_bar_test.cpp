// The progress bar's line of a liquidation at any width: never wider than
// the terminal, and the loans, their rate and the time left when it fits.
#include "host/liquidation/progress_bar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ::testing::HasSubstr;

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
