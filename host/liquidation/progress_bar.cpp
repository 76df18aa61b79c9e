/*
 * Shows a run's progress as a single terminal line. advance() drops calls that follow the last
 * redraw too closely; draw() takes the time since construction and has progress_line() fit the
 * text to the terminal's present width. Drawing and the final clearing both hold the terminal
 * lock, so they cannot interleave with other output that takes it.
 */
#include "host/liquidation/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <mutex>

#include "host/process/terminal.h"

namespace host {

namespace {

constexpr auto redraw_interval = std::chrono::milliseconds(100);
constexpr int widest_bar = 30;
constexpr int narrowest_bar = 5;
constexpr int columns_when_unknown = 80;

int terminal_columns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return columns_when_unknown;
}

// "1:05" or "2:03:07"; "?" before the first loan gives a rate.
std::string duration_text(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return "?";
  // Rounding comes before the split into units, so 59.6 seconds reads 1:00 and not 0:60.
  const long long whole = std::llround(seconds);
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

}  // namespace

// For 50 of 200 loans after 10 seconds in 80 columns the rate is 5 and 150 / 5 gives "0:30 left";
// the text takes 35 characters, so the bar gets its full 30 cells, 30 * 50 / 200 = 7 of them
// filled.
std::string progress_line(std::int64_t done, std::int64_t total, double seconds, int columns) {
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
  const double left = rate > 0 ? static_cast<double>(total - done) / rate : NAN;
  char counts[128];
  std::snprintf(counts, sizeof counts, " %lld/%lld loans, %.0f loans/s, %s left", static_cast<long long>(done),
                static_cast<long long>(total), rate, duration_text(left).c_str());
  const std::string tail = counts;
  const int room = columns - 1;
  const int bar_width = std::min(widest_bar, room - static_cast<int>(tail.size()) - 2);
  // With fewer than five cells left the bar is dropped, and the text without its leading space is
  // cut to the room.
  if (bar_width < narrowest_bar) return tail.substr(1, static_cast<std::size_t>(std::max(0, room)));
  const int filled = total > 0 ? static_cast<int>(bar_width * done / total) : 0;
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(bar_width - filled), '.') + "]" + tail;
}

ProgressBar::ProgressBar(bool shown, std::int64_t total)
    : shown_(shown && total > 0), total_(total), start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() {
  if (!shown_) return;
  std::lock_guard<std::mutex> hold(terminal_lock());
  clear_progress_line();
}

void ProgressBar::advance(std::int64_t done) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  // The last loan skips the interval test, so the full count is drawn however soon it follows.
  if (done < total_ && now - last_draw_ < redraw_interval) return;
  last_draw_ = now;
  draw(done);
}

void ProgressBar::draw(std::int64_t done) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const std::string line = progress_line(done, total_, seconds, terminal_columns());
  std::lock_guard<std::mutex> hold(terminal_lock());
  draw_progress_line(line);
}

}  // namespace host
