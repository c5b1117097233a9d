// The terms of one document, generated in the order in which training
// visits them and inference sums them: for each position i, its pairs with
// the next win-1 positions, then its triples within 10 positions, each
// term's word ids in ascending order.
#pragma once

#include <algorithm>
#include <cstdint>

namespace engine {

constexpr int kTripleWindow = 10;

// Calls f(w1, w2, w3) for every term of the n ids w, with w1 <= w2 <= w3 and
// w3 = -1 for a pair. The ids are assumed non-negative.
template <class F>
inline void for_each_term(const int* w, int n, int win, F&& f) {
  for (int i = 0; i + 1 < n; ++i) {
    const int wi = w[i];
    const int pair_end = std::min(i + win, n);
    for (int j = i + 1; j < pair_end; ++j) f(std::min(wi, w[j]), std::max(wi, w[j]), -1);
    const int L = std::min(i + kTripleWindow, n);
    for (int j = i + 1; j < L - 1; ++j) {
      const int lo = std::min(wi, w[j]), hi = std::max(wi, w[j]);
      for (int z = j + 1; z < L; ++z) {
        const int c = w[z];
        const int a = std::min(lo, c), top = std::max(hi, c);
        const int mid = std::max(lo, std::min(hi, c));
        f(a, mid, top);
      }
    }
  }
}

// The number of terms for_each_term yields for a document of n words.
inline uint64_t count_terms(int n, int win) {
  uint64_t total = 0;
  for (int i = 0; i + 1 < n; ++i) {
    uint64_t pairs = std::min(win - 1, n - 1 - i);
    uint64_t m = std::min(kTripleWindow - 1, n - 1 - i);
    total += pairs + m * (m - 1) / 2;
  }
  return total;
}

}  // namespace engine
