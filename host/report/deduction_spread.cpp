#include "host/report/deduction_spread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/report/html_text.h"

namespace host {

namespace {

constexpr int chart_width = 720;
constexpr int chart_height = 260;
constexpr int left_margin = 70;
constexpr int right_margin = 20;
constexpr int top_margin = 20;
constexpr int bottom_margin = 40;

std::string cents(double amount) {
  char text[400];
  std::snprintf(text, sizeof text, "%.2f", amount);
  return text;
}

std::string label(int x, int y, const char* anchor, const std::string& text) {
  return "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" text-anchor=\"" + anchor +
         "\" font-size=\"12\" fill=\"#1d2733\">" + html_escaped(text) + "</text>";
}

}  // namespace

DeductionSpread spread_of(std::vector<double> deductions, int buckets) {
  DeductionSpread spread;
  if (deductions.empty() || buckets < 1) return spread;
  std::sort(deductions.begin(), deductions.end());
  spread.smallest = deductions.front();
  spread.largest = deductions.back();
  const std::size_t middle = deductions.size() / 2;
  spread.median = deductions.size() % 2 ? deductions[middle] : (deductions[middle - 1] + deductions[middle]) / 2;
  // All loans deducting the same amount fill one bucket.
  const double width = spread.largest - spread.smallest;
  spread.loans_per_bucket.assign(width > 0 ? static_cast<std::size_t>(buckets) : 1, 0);
  for (const double amount : deductions) {
    std::size_t bucket = 0;
    if (width > 0)
      bucket = std::min(static_cast<std::size_t>(buckets - 1),
                        static_cast<std::size_t>(std::floor((amount - spread.smallest) / width * buckets)));
    ++spread.loans_per_bucket[bucket];
  }
  return spread;
}

std::string spread_chart(const DeductionSpread& spread) {
  const int plot_width = chart_width - left_margin - right_margin;
  const int plot_height = chart_height - top_margin - bottom_margin;
  const int base = top_margin + plot_height;
  std::string svg = "<svg id=\"deduction-spread\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    std::to_string(chart_width) + "\" height=\"" + std::to_string(chart_height) +
                    "\" role=\"img\" aria-label=\"loans per deduction amount\">";
  svg += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(chart_width) + "\" height=\"" +
         std::to_string(chart_height) + "\" fill=\"#f7f9fb\"/>";
  const std::vector<std::int64_t>& counts = spread.loans_per_bucket;
  const std::int64_t most = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
  const double bucket_width =
      counts.empty() ? 0 : (spread.largest - spread.smallest) / static_cast<double>(counts.size());
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const int x0 = left_margin + static_cast<int>(plot_width * i / counts.size());
    const int x1 = left_margin + static_cast<int>(plot_width * (i + 1) / counts.size());
    // A bucket with a loan in it shows, however many the tallest holds.
    const int scaled =
        most > 0 ? static_cast<int>(std::lround(static_cast<double>(plot_height) * counts[i] / most)) : 0;
    const int height = counts[i] > 0 ? std::max(2, scaled) : 0;
    const double from = spread.smallest + bucket_width * static_cast<double>(i);
    const double to = counts.size() == 1 ? spread.largest : from + bucket_width;
    svg += "<rect x=\"" + std::to_string(x0 + 1) + "\" y=\"" + std::to_string(base - height) + "\" width=\"" +
           std::to_string(std::max(1, x1 - x0 - 2)) + "\" height=\"" + std::to_string(height) + "\" fill=\"" +
           spread_bar_colour + "\"><title>" +
           html_escaped(cents(from) + " to " + cents(to) + ": " + std::to_string(counts[i]) + " loans") +
           "</title></rect>";
  }
  svg += "<line x1=\"" + std::to_string(left_margin) + "\" y1=\"" + std::to_string(base) + "\" x2=\"" +
         std::to_string(left_margin + plot_width) + "\" y2=\"" + std::to_string(base) + "\" stroke=\"#1d2733\"/>";
  svg += label(left_margin - 6, top_margin + 10, "end", std::to_string(most) + " loans");
  svg += label(left_margin - 6, base, "end", "0");
  svg += label(left_margin, base + 18, "start", cents(spread.smallest));
  svg += label(left_margin + plot_width, base + 18, "end", cents(spread.largest));
  svg += label(left_margin + plot_width / 2, base + 34, "middle", "a loan's deduction in the period");
  return svg + "</svg>";
}

}  // namespace host
