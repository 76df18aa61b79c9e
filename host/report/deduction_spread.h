// The spread of what the loans deduct in a period: each loan's deduction
// (the sum of its TAB_N rows) counted into buckets of equal width from the
// smallest to the largest, and drawn as an SVG bar chart of fixed size
// whatever the number of loans.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct DeductionSpread {
  double smallest = 0;
  double median = 0;
  double largest = 0;
  std::vector<std::int64_t> loans_per_bucket;  // empty when no loan deducts anything
};

// `deductions`: one amount per loan with rows.
DeductionSpread spread_of(std::vector<double> deductions, int buckets);

// The bar colour, which the page uses for nothing else.
inline constexpr const char* spread_bar_colour = "#2f6db5";

// An <svg> element, its texts escaped.
std::string spread_chart(const DeductionSpread& spread);

}  // namespace host
