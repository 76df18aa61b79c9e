// What the main of every benchmark program does around its body, and the
// wall-clock time of the part it measures.
#pragma once

#include <chrono>
#include <cstdio>
#include <exception>

namespace bench {

// The main of a program given `arguments` arguments (`usage` names them):
// the usage and status 2 for another count, else what `body()` returns; an
// exception is its message and status 1.
template <typename Body>
int program_main(int argc, char** argv, int arguments, const char* usage, Body body) {
  if (argc != arguments + 1) {
    std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
    return 2;
  }
  try {
    return body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
}

// The seconds `work()` takes by the steady clock.
template <typename Work>
double seconds_of(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
