/*
 * Turns a list of amounts into bins and counts, then into HTML bars. The amounts are sorted once,
 * and the extremes, the median and the quantile edges are read from that order. Edges must ascend
 * for the counting search to work, and there is one more edge than counts, which the chart relies
 * on when it labels a bin with its two edges.
 */
#include "host/report/deduction_spread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/output/amount_text.h"
#include "host/report/html_text.h"

namespace host {

namespace {

// Amounts beyond this many cents are left as they are: a double has no
// cents there to round to.
constexpr double whole_cents_below = 1e15;

double cents_down(double amount) {
  return std::fabs(amount) < whole_cents_below ? std::floor(amount * 100) / 100 : amount;
}
double cents_up(double amount) {
  return std::fabs(amount) < whole_cents_below ? std::ceil(amount * 100) / 100 : amount;
}
double cents_near(double amount) {
  return std::fabs(amount) < whole_cents_below ? std::round(amount * 100) / 100 : amount;
}

// Amounts that span more than two orders of magnitude.
bool wide_span(double smallest, double largest) { return smallest > 0 && largest / smallest > 100; }

// The inner edges of `bins` bins, before they are rounded to the cent.
std::vector<double> inner_edges(const std::vector<double>& sorted, bool logarithmic, std::size_t bins) {
  std::vector<double> edges;
  // From 1 to 1000 in 3 logarithmic bins the edges are 10 and 100; 10 sorted amounts in 4 quantile
  // bins take positions 2, 5 and 7.
  for (std::size_t i = 1; i < bins; ++i)
    edges.push_back(logarithmic ? sorted.front() * std::pow(sorted.back() / sorted.front(),
                                                            static_cast<double>(i) / static_cast<double>(bins))
                                : sorted[i * sorted.size() / bins]);
  return edges;
}

}  // namespace

DeductionSpread spread_of(std::vector<double> deductions, int buckets) {
  DeductionSpread spread;
  // A NaN would break the ordering std::sort needs.
  std::erase_if(deductions, [](double amount) { return !std::isfinite(amount); });
  if (deductions.empty() || buckets < 1) return spread;
  std::sort(deductions.begin(), deductions.end());
  spread.smallest = deductions.front();
  spread.largest = deductions.back();
  const std::size_t middle = deductions.size() / 2;
  spread.median = deductions.size() % 2 ? deductions[middle] : (deductions[middle - 1] + deductions[middle]) / 2;

  spread.logarithmic = wide_span(spread.smallest, spread.largest);
  const std::size_t bins = std::min(static_cast<std::size_t>(buckets), deductions.size());
  spread.edges.push_back(cents_down(spread.smallest));
  for (const double edge : inner_edges(deductions, spread.logarithmic, bins)) {
    // Edges that round to the same cent collapse into one, so many equal amounts give fewer bins
    // than asked.
    const double cents = cents_near(edge);
    if (cents > spread.edges.back()) spread.edges.push_back(cents);
  }
  const double top = cents_up(spread.largest);
  // When all amounts are 5.00 the top equals the only edge and is still added, since a bin needs
  // two.
  if (top > spread.edges.back() || spread.edges.size() == 1) spread.edges.push_back(top);

  spread.loans_per_bucket.assign(spread.edges.size() - 1, 0);
  for (const double amount : deductions) {
    const auto above = std::upper_bound(spread.edges.begin(), spread.edges.end(), amount);
    // With edges 0, 10 and 20, an amount of 10 goes to bin 1; 20 is past the last edge, and the
    // min below brings it back to bin 1.
    const std::size_t bin = static_cast<std::size_t>(std::max<std::ptrdiff_t>(above - spread.edges.begin() - 1, 0));
    ++spread.loans_per_bucket[std::min(bin, spread.loans_per_bucket.size() - 1)];
  }
  return spread;
}

std::string spread_chart(const DeductionSpread& spread) {
  const std::vector<std::int64_t>& counts = spread.loans_per_bucket;
  const std::int64_t most = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
  std::string chart = "<figure id=\"deduction-spread\" class=\"spread\"><figcaption>Loans per deduction, ";
  chart += spread.logarithmic ? "logarithmic bins" : "bins of about as many loans";
  chart += "</figcaption>\n";
  const bool one_amount = !spread.edges.empty() && spread.edges.front() == spread.edges.back();
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const std::string range =
        one_amount ? amount_for_people(spread.edges.front())
                   : amount_for_people(spread.edges[i]) + " to " + amount_for_people(spread.edges[i + 1]);
    char width[16];
    // Counts of 3 and 8 give widths of 37.5 and 100.0.
    std::snprintf(width, sizeof width, "%.1f",
                  most > 0 ? 100.0 * static_cast<double>(counts[i]) / static_cast<double>(most) : 0.0);
    chart += "<div class=\"bin\"><span class=\"range\">" + html_escaped(range) +
             "</span><span class=\"track\"><span class=\"bar" + (counts[i] > 0 ? "" : " empty") +
             "\" style=\"width:" + width + "%\"></span></span><span class=\"count\">" + std::to_string(counts[i]) +
             (counts[i] == 1 ? " loan" : " loans") + "</span></div>\n";
  }
  return chart + "</figure>";
}

}  // namespace host
