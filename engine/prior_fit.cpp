#include "engine/prior_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace engine {

double digamma(double x) {
  // psi(x) = psi(x + 1) - 1/x up to x >= 10, then the asymptotic series
  // (its first omitted term is below 3e-14 there).
  double shift = 0;
  while (x < 10) {
    shift -= 1 / x;
    x += 1;
  }
  const double r = 1 / x, r2 = r * r;
  const double series = r2 * (1.0 / 12 -
                              r2 * (1.0 / 120 - r2 * (1.0 / 252 - r2 * (1.0 / 240 - r2 * (1.0 / 132)))));
  return shift + std::log(x) - 0.5 * r - series;
}

namespace {

// psi(n + b) - psi(b) for a count n >= 1: the sum of 1 / (b + i) over
// i < n for small n, where the difference of two digammas would lose the
// digits of psi(b) ~ -1/b for a small b.
double digamma_step(long long n, double b) {
  if (n <= 16) {
    double s = 0;
    for (long long i = 0; i < n; ++i) s += 1 / (b + static_cast<double>(i));
    return s;
  }
  return digamma(static_cast<double>(n) + b) - digamma(b);
}

}  // namespace

double fit_symmetric_beta(const TopicCounts& counts, int K, int W, int first_topic, double beta) {
  // How many cells hold each count, and each topic's length.
  std::map<int, long long> cells;
  std::vector<long long> lengths;
  for (int k = first_topic; k < K; ++k) {
    const long long n = 2LL * counts.n2[k] + 3LL * counts.n3[k];
    if (n > 0) lengths.push_back(n);
  }
  if (lengths.empty()) return beta;
  std::vector<long long> small(1 << 12, 0);  // counts below 4096, the most of them
  for (int w = 0; w < W; ++w) {
    const int* row = counts.row(w);
    for (int k = first_topic; k < K; ++k) {
      const int c = row[k];
      if (c <= 0) continue;
      if (c < static_cast<int>(small.size())) ++small[c];
      else ++cells[c];
    }
  }
  for (size_t c = 1; c < small.size(); ++c)
    if (small[c]) cells[static_cast<int>(c)] += small[c];
  const double Wd = static_cast<double>(W);
  for (int it = 0; it < 1000; ++it) {
    double num = 0, den = 0;
    for (const auto& [c, m] : cells) num += static_cast<double>(m) * digamma_step(c, beta);
    for (long long n : lengths) den += digamma_step(n, Wd * beta);
    const double next = beta * num / (Wd * den);
    if (!(next > 0) || !std::isfinite(next)) return beta;
    const bool settled = std::fabs(next - beta) <= 1e-9 * beta;
    beta = next;
    if (settled) break;
  }
  return beta;
}

}  // namespace engine
