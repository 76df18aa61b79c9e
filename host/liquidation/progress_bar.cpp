#include "host/liquidation/progress_bar.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "host/cli/terminal.h"

namespace host {

namespace {
constexpr int bar_width = 30;
constexpr auto redraw_interval = std::chrono::milliseconds(100);
}  // namespace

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
  if (done < total_ && now - last_draw_ < redraw_interval) return;
  last_draw_ = now;
  draw(done);
}

void ProgressBar::draw(std::int64_t done) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const int filled = static_cast<int>(bar_width * done / total_);
  const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                          std::string(static_cast<std::size_t>(bar_width - filled), '.');
  std::lock_guard<std::mutex> hold(terminal_lock());
  std::fprintf(stderr, "\r[%s] %lld/%lld loans, %.0f loans/s\033[K", bar.c_str(), static_cast<long long>(done),
               static_cast<long long>(total_), seconds > 0 ? static_cast<double>(done) / seconds : 0.0);
  std::fflush(stderr);
  note_progress_line_drawn();
}

}  // namespace host
