// The terms of one document, in the order in which estimation visits them
// and inference sums them: for each position i, its pairs with the next
// win-1 positions, then its triples within the triple window (10 positions).
//
//   ids 3 7 7 12:  (3,7) (3,7) (3,12) (3,7,7) (3,7,12) (3,7,12)
//                  (7,7) (7,12) (7,7,12)  (7,12)
#pragma once

#include <algorithm>
#include <cstdint>

#include "kernel/fixed_run.h"

namespace kernel {

// Calls pair(w[i], w[j]) and triple(w[i], w[j], w[l]) for the terms that
// start at position i of the n ids w (i + 1 < n), in window order, with the
// ids in document order.
template <class Pair, class Triple>
inline void for_each_window_term_at(const int* w, int n, int i, int win, Pair&& pair, Triple&& triple) {
  // The ids are read into locals once, so that what the callbacks derive
  // from them stays out of the inner loops even when they write memory.
  const int wi = w[i];
  // i + min(win, n - i), not min(i + win, n): no overflow for a huge window.
  const int pair_end = i + std::min(win, n - i);
  for (int j = i + 1; j < pair_end; ++j) pair(wi, w[j]);
  const int L = i + std::min(fixed_run::triple_window, n - i);
  for (int j = i + 1; j < L - 1; ++j) {
    const int wj = w[j];
    for (int l = j + 1; l < L; ++l) triple(wi, wj, w[l]);
  }
}

// The same for every term of the document: the positions in order.
template <class Pair, class Triple>
inline void for_each_window_term(const int* w, int n, int win, Pair&& pair, Triple&& triple) {
  for (int i = 0; i + 1 < n; ++i) for_each_window_term_at(w, n, i, win, pair, triple);
}

// Calls f(a, b, c) for every term that starts at position i of the n ids w,
// in window order, with the term's ids in ascending order (a <= b <= c) and
// c = -1 for a pair. The ids must not be negative.
template <class F>
inline void for_each_term_at(const int* w, int n, int i, int win, F&& f) {
  for_each_window_term_at(
      w, n, i, win, [&](int a, int b) { f(std::min(a, b), std::max(a, b), -1); },
      [&](int a, int b, int c) {
        const int lo = std::min(a, b), hi = std::max(a, b);
        f(std::min(lo, c), std::max(lo, std::min(hi, c)), std::max(hi, c));
      });
}

// The same for every term of the document.
template <class F>
inline void for_each_term(const int* w, int n, int win, F&& f) {
  for (int i = 0; i + 1 < n; ++i) for_each_term_at(w, n, i, win, f);
}

// The number of pairs and of triples for_each_term yields for n words.
inline uint64_t count_pairs(int n, int win) {
  uint64_t total = 0;
  for (int i = 0; i + 1 < n; ++i) total += std::max(0, std::min(win - 1, n - 1 - i));
  return total;
}
inline uint64_t count_triples(int n) {
  uint64_t total = 0;
  for (int i = 0; i + 1 < n; ++i) {
    const uint64_t m = std::min(fixed_run::triple_window - 1, n - 1 - i);
    total += m * (m - 1) / 2;
  }
  return total;
}
// All its terms.
inline uint64_t count_terms(int n, int win) { return count_pairs(n, win) + count_triples(n); }

}  // namespace kernel
