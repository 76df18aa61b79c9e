// A fixed sequence of draws (splitmix64) for the sample and synthetic
// payrolls, so that the same seed gives the same payroll on every machine.
#pragma once

#include <cstdint>

namespace host {

class PayrollDraws {
 public:
  explicit PayrollDraws(std::uint64_t seed) : state_(seed) {}
  int between(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
  bool chance(int percent) { return between(1, 100) <= percent; }

 private:
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::uint64_t state_;
};

}  // namespace host
