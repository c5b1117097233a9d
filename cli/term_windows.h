// The terms of a document as training builds them: for each position i, the
// pairs (i, j) with j < i + window, then the triples (i, j, l) with
// i < j < l < i + 10.
#pragma once

#include <algorithm>
#include <cstddef>

namespace btm_cli {

const int kTripleWindow = 10;

// Calls fn(a, b, c) for every term of ws[0..n), c = -1 for a pair.
template <class Fn>
void for_each_term(const int* ws, size_t n, int window, Fn&& fn) {
  for (size_t i = 0; i + 1 < n; ++i) {
    size_t pair_end = std::min(i + window, n);
    for (size_t j = i + 1; j < pair_end; ++j) fn(ws[i], ws[j], -1);
    size_t triple_end = std::min(i + kTripleWindow, n);
    for (size_t j = i + 1; j + 1 < triple_end; ++j)
      for (size_t l = j + 1; l < triple_end; ++l) fn(ws[i], ws[j], ws[l]);
  }
}

}  // namespace btm_cli
