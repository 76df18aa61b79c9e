// The progress bar of a liquidation on standard error, drawn only when
// standard error is a terminal and redrawn at most ten times a second.  The
// line fits the terminal's width, read again at every redraw so that a
// resized window is followed, and tells the time left at the rate so far.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace host {

class ProgressBar {
 public:
  // `total`: the loans the run will compute.
  ProgressBar(bool shown, std::int64_t total);
  ~ProgressBar();

  void advance(std::int64_t done);

 private:
  void draw(std::int64_t done);

  bool shown_;
  std::int64_t total_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_{};
};

// The line of the bar for `done` of `total` loans after `seconds`, at most
// `columns - 1` characters wide (a character in the last column would make
// some terminals wrap the line).
std::string progress_line(std::int64_t done, std::int64_t total, double seconds, int columns);

}  // namespace host
