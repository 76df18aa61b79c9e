/*
 * Counts amounts into bins and renders the bins as SVG text. spread_of() sorts the amounts,
 * settles the edges and only then counts, because rounding to the cent can merge edges and so
 * change the number of bins. spread_chart() relies on there being one edge more than counts, or
 * none of either; an empty spread gives a chart with its axis and no bars.
 */
#include "host/report/deduction_spread.h"

#include <algorithm>
#include <cmath>

#include "host/output/amount_text.h"
#include "host/report/html_text.h"

namespace host {

namespace {

// The margins leave a plot 600 wide and 200 high, with its base line at y = 220. The bottom margin
// holds the turned edge labels and the caption.
constexpr int chart_width = 720;
constexpr int chart_height = 330;
constexpr int left_margin = 90;
constexpr int right_margin = 30;
constexpr int top_margin = 20;
constexpr int bottom_margin = 110;

// Amounts beyond this many cents are left as they are: a double has no
// cents there to round to.
constexpr double whole_cents_below = 1e15;

// The outer edges are rounded outwards, the lowest down and the highest up, so that the smallest
// and largest amounts stay inside the bins: 12.345 gives 12.34 here and 12.35 from cents_up().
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
  // For amounts from 1 to 10000 in 4 logarithmic bins the edges are 10, 100 and 1000. For 10
  // amounts in 4 quantile bins they are the sorted amounts at indexes 2, 5 and 7. The logarithmic
  // form divides by the smallest amount, which wide_span() has made sure is above zero.
  std::vector<double> edges;
  for (std::size_t i = 1; i < bins; ++i)
    edges.push_back(logarithmic ? sorted.front() * std::pow(sorted.back() / sorted.front(),
                                                            static_cast<double>(i) / static_cast<double>(bins))
                                : sorted[i * sorted.size() / bins]);
  return edges;
}

// Only the text is escaped. The anchor and the turn go into the attributes as they are, so they
// have to be fixed strings or numbers made here.
std::string label(double x, double y, const char* anchor, const std::string& text, const std::string& turn = {}) {
  std::string out = "<text x=\"" + std::to_string(std::lround(x)) + "\" y=\"" + std::to_string(std::lround(y)) +
                    "\" text-anchor=\"" + anchor + "\" font-size=\"12\" fill=\"#1d2733\"";
  if (!turn.empty()) out += " transform=\"" + turn + "\"";
  return out + ">" + html_escaped(text) + "</text>";
}

// An edge's amount under the axis, turned so that neighbours do not overlap.
std::string edge_label(double x, double y, const std::string& text) {
  // The turn is about the same rounded point at which label() places the text, so the end of the
  // text stays under its boundary.
  const std::string at = std::to_string(std::lround(x)) + " " + std::to_string(std::lround(y));
  return label(x, y, "end", text, "rotate(-40 " + at + ")");
}

}  // namespace

DeductionSpread spread_of(std::vector<double> deductions, int buckets) {
  DeductionSpread spread;
  // NaN has no place in an ordering, so it must be gone before the sort; an infinity would spoil
  // the edges.
  std::erase_if(deductions, [](double amount) { return !std::isfinite(amount); });
  if (deductions.empty() || buckets < 1) return spread;
  std::sort(deductions.begin(), deductions.end());
  spread.smallest = deductions.front();
  spread.largest = deductions.back();
  const std::size_t middle = deductions.size() / 2;
  spread.median = deductions.size() % 2 ? deductions[middle] : (deductions[middle - 1] + deductions[middle]) / 2;

  spread.logarithmic = wide_span(spread.smallest, spread.largest);
  // With no more bins than amounts, each quantile edge comes from a different position in the
  // sorted list.
  const std::size_t bins = std::min(static_cast<std::size_t>(buckets), deductions.size());
  spread.edges.push_back(cents_down(spread.smallest));
  for (const double edge : inner_edges(deductions, spread.logarithmic, bins)) {
    const double cents = cents_near(edge);
    // Keeps the edges strictly rising, so repeated amounts give fewer bins than asked for: 5, 5,
    // 5, 9 in 4 buckets has inner edges 5, 5 and 9, of which only 9 is added after the first edge
    // 5, leaving one bin.
    if (cents > spread.edges.back()) spread.edges.push_back(cents);
  }
  const double top = cents_up(spread.largest);
  // When all amounts are the same whole number of cents the top equals the only edge, and is added
  // all the same, because a bin needs two edges.
  if (top > spread.edges.back() || spread.edges.size() == 1) spread.edges.push_back(top);

  spread.loans_per_bucket.assign(spread.edges.size() - 1, 0);
  for (const double amount : deductions) {
    // upper_bound finds the first edge above the amount, so an amount on an edge belongs to the
    // bin that starts there. With edges 0, 10, 20, the amount 10 goes to bin 1, while 20 would
    // give bin 2 and is held to the last one, 1.
    const auto above = std::upper_bound(spread.edges.begin(), spread.edges.end(), amount);
    const std::size_t bin = static_cast<std::size_t>(std::max<std::ptrdiff_t>(above - spread.edges.begin() - 1, 0));
    ++spread.loans_per_bucket[std::min(bin, spread.loans_per_bucket.size() - 1)];
  }
  return spread;
}

std::string spread_chart(const DeductionSpread& spread) {
  const int plot_width = chart_width - left_margin - right_margin;
  const int plot_height = chart_height - top_margin - bottom_margin;
  const int base = top_margin + plot_height;
  const std::string width = std::to_string(chart_width), height = std::to_string(chart_height);
  std::string svg = "<svg id=\"deduction-spread\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width +
                    "\" height=\"" + height + "\" viewBox=\"0 0 " + width + " " + height +
                    "\" role=\"img\" aria-label=\"loans per deduction amount\">";
  svg += "<rect x=\"0\" y=\"0\" width=\"" + width + "\" height=\"" + height + "\" fill=\"#f7f9fb\"/>";
  const std::vector<std::int64_t>& counts = spread.loans_per_bucket;
  const std::int64_t most = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
  std::vector<std::string> edges;
  for (const double edge : spread.edges) edges.push_back(amount_for_people(edge));
  // Each boundary is computed from the left margin, not from the previous bar, so rounding does
  // not add up and neighbours share a boundary. It divides by the number of bins; with no bins
  // there are no edges either, and it is not called.
  const auto x_at = [&](std::size_t i) { return left_margin + static_cast<int>(plot_width * i / counts.size()); };
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const int x0 = x_at(i), x1 = x_at(i + 1);
    // A bin with a loan in it shows, however many the tallest holds.
    const int scaled =
        most > 0 ? static_cast<int>(std::lround(static_cast<double>(plot_height) * counts[i] / most)) : 0;
    // One loan beside a bin of 1000 scales to 0.2 pixels, which rounds to 0, and is drawn 2 high.
    const int bar = counts[i] > 0 ? std::max(2, scaled) : 0;
    // SVG's y grows downwards, so a bar starts at base - bar and reaches down to the axis. A pixel
    // is left free on each side, and the width never falls below 1.
    svg += "<rect x=\"" + std::to_string(x0 + 1) + "\" y=\"" + std::to_string(base - bar) + "\" width=\"" +
           std::to_string(std::max(1, x1 - x0 - 2)) + "\" height=\"" + std::to_string(bar) + "\" fill=\"" +
           spread_bar_colour + "\"><title>" +
           html_escaped(edges[i] + " to " + edges[i + 1] + ": " + std::to_string(counts[i]) + " loans") +
           "</title></rect>";
  }
  svg += "<line x1=\"" + std::to_string(left_margin) + "\" y1=\"" + std::to_string(base) + "\" x2=\"" +
         std::to_string(left_margin + plot_width) + "\" y2=\"" + std::to_string(base) + "\" stroke=\"#1d2733\"/>";
  svg += label(left_margin - 6, top_margin + 10, "end", std::to_string(most) + " loans");
  svg += label(left_margin - 6, base, "end", "0");
  // Each edge once, under the boundary it is; one amount alone under its bar.
  if (!edges.empty() && spread.edges.front() == spread.edges.back())
    svg += label(left_margin + plot_width / 2.0, base + 18, "middle", edges.front());
  else
    for (std::size_t i = 0; i < edges.size(); ++i) svg += edge_label(x_at(i) + 4, base + 14, edges[i]);
  svg += label(left_margin + plot_width / 2.0, chart_height - 8, "middle",
               spread.logarithmic ? "a loan's deduction in the period (logarithmic bins)"
                                  : "a loan's deduction in the period (bins of about as many loans)");
  return svg + "</svg>";
}

}  // namespace host
