// The progress bar of a liquidation on standard error, drawn only when
// standard error is a terminal and redrawn at most ten times a second.
#pragma once

#include <chrono>
#include <cstdint>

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

}  // namespace host
