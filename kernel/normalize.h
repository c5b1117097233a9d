// Normalisation with an additive smoothing constant, rounded step by step
// in one fixed order so that every caller gets the same bits.
#pragma once

#include <cstddef>

namespace kernel {

// The sum of p[0..n) formed from 0.0 in ascending index order.
template <class T>
inline double ordered_sum(const T* p, size_t n) {
  double s = 0.0;
  for (size_t i = 0; i < n; ++i) s += p[i];
  return s;
}

// p[i] = (p[i] + smoother) / (n * smoother + sum), where sum is the
// ordered_sum of p (passed in, so that a caller can check it first).
template <class T>
inline void normalize(T* p, size_t n, double smoother, double sum) {
  double d = static_cast<double>(n) * smoother;
  d = d + sum;
  for (size_t i = 0; i < n; ++i) p[i] = (p[i] + smoother) / d;
}

}  // namespace kernel
