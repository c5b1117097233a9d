// Thread counts: the default (the machine's hardware threads) and the most
// that a run may ask for.
#pragma once

#include <thread>

namespace base {

// The most worker threads a run may ask for: far beyond any machine's
// cores, it stops a typing slip from starting millions of threads.
constexpr int kMaxThreads = 4096;

inline int hardware_threads() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

}  // namespace base
