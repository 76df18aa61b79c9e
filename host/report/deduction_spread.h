// The spread of what the loans deduct in a period: each loan's deduction
// (the sum of its rows) counted into bins whose edges follow the amounts,
// and drawn as a bar chart of bounded size whatever the number of
// loans.  Amounts that span more than two orders of magnitude get
// logarithmic bins (each edge the same multiple of the one before); others
// get quantile bins (each holding about as many loans).  Edges are whole
// cents, so that an edge reads the same on both of its bins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct DeductionSpread {
  double smallest = 0;
  double median = 0;
  double largest = 0;
  bool logarithmic = false;  // else quantile bins
  // Bin i holds the loans from edges[i] up to, not including, edges[i + 1];
  // the last bin includes its upper edge.  One bin of two equal edges when
  // every loan deducts the same to the cent.
  std::vector<double> edges;
  std::vector<std::int64_t> loans_per_bucket;  // empty when no loan deducts anything
};

// `deductions`: one amount per loan with rows; at most `buckets` bins.  An
// amount that is not a finite number is left out of the bins.
DeductionSpread spread_of(std::vector<double> deductions, int buckets);

// The bar colour, which the page uses for nothing else.
inline constexpr const char* spread_bar_colour = "#2f6db5";

// A <figure> of HTML bars, one line a bin: its range, its bar (as long, of
// the line, as its count is of the largest count) and its count printed
// beside it, so that every figure reads at the page's own text size, on a
// narrow screen and on paper.
std::string spread_chart(const DeductionSpread& spread);

}  // namespace host
