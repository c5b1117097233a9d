// The default number of worker threads: the machine's hardware threads.
#pragma once

#include <thread>

namespace btm_cli {

inline int hardware_threads() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

}  // namespace btm_cli
