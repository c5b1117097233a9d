#include "eval/topic_map.h"

#include <algorithm>
#include <cmath>

namespace eval {

namespace {

// x log x, with 0 log 0 = 0.
double xlogx(double x) { return x > 0 ? x * std::log(x) : 0.0; }

// JSD = 1/2 sum p log p + 1/2 sum q log q - sum m log m: one logarithm per
// word of the pair once each row's own sum is known. Rounding can leave a
// value just outside [0, ln 2]; it is clamped there.
double jsd_from_entropies(const double* p, const double* q, size_t n, double plogp, double qlogq) {
  double mlogm = 0;
  for (size_t i = 0; i < n; ++i) mlogm += xlogx(0.5 * (p[i] + q[i]));
  const double v = 0.5 * (plogp + qlogq) - mlogm;
  return std::clamp(v, 0.0, std::log(2.0));
}

double row_xlogx(const double* p, size_t n) {
  double s = 0;
  for (size_t i = 0; i < n; ++i) s += xlogx(p[i]);
  return s;
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// y = B x for the n x n row-major matrix B.
void multiply(const std::vector<double>& B, const std::vector<double>& x, std::vector<double>& y) {
  const size_t n = x.size();
  for (size_t i = 0; i < n; ++i) {
    double s = 0;
    for (size_t j = 0; j < n; ++j) s += B[i * n + j] * x[j];
    y[i] = s;
  }
}

// The unit eigenvector of the largest eigenvalue of the symmetric matrix B
// (positive semidefinite up to rounding), and that eigenvalue. The start is
// a fixed irregular vector, so that the result is repeatable and the start
// is not orthogonal to the eigenvector by the symmetry of the input.
double top_eigen(const std::vector<double>& B, size_t n, std::vector<double>& v) {
  v.assign(n, 0);
  for (size_t i = 0; i < n; ++i) v[i] = std::sin(1.0 + 2.3 * static_cast<double>(i)) + 0.1;
  double norm = std::sqrt(dot(v, v));
  for (double& x : v) x /= norm;
  std::vector<double> w(n);
  // Enough for a layout: close eigenvalues converge slowly, but then any
  // vector of their span serves as well.
  const int kMaxIterations = 1000;
  for (int it = 0; it < kMaxIterations; ++it) {
    multiply(B, v, w);
    norm = std::sqrt(dot(w, w));
    if (!(norm > 1e-300)) return 0;  // v lies in the null space: nothing left
    double change = 0;
    for (size_t i = 0; i < n; ++i) {
      const double x = w[i] / norm;
      change = std::max(change, std::fabs(x - v[i]));
      v[i] = x;
    }
    if (change < 1e-11) break;
  }
  multiply(B, v, w);
  return dot(v, w);
}

// Turns v so that its entry of largest magnitude (lowest index on ties) is
// positive.
void fix_sign(std::vector<double>& v) {
  size_t best = 0;
  for (size_t i = 1; i < v.size(); ++i)
    if (std::fabs(v[i]) > std::fabs(v[best]) * (1 + 1e-9)) best = i;
  if (v[best] < 0)
    for (double& x : v) x = -x;
}

}  // namespace

double js_divergence(const double* p, const double* q, size_t n) {
  return jsd_from_entropies(p, q, n, row_xlogx(p, n), row_xlogx(q, n));
}

std::vector<double> js_distances(const kernel::TopicModel& m) {
  const size_t K = static_cast<size_t>(m.K), W = static_cast<size_t>(m.W);
  std::vector<double> own(K);
  for (size_t k = 0; k < K; ++k) own[k] = row_xlogx(&m.pw_z[k * W], W);
  std::vector<double> d(K * K, 0.0);
  for (size_t a = 0; a < K; ++a)
    for (size_t b = a + 1; b < K; ++b) {
      const double v = std::sqrt(jsd_from_entropies(&m.pw_z[a * W], &m.pw_z[b * W], W, own[a], own[b]));
      d[a * K + b] = v;
      d[b * K + a] = v;
    }
  return d;
}

std::vector<double> classical_mds(const std::vector<double>& dist, int n_int, int dims) {
  const size_t n = static_cast<size_t>(n_int);
  std::vector<double> coords(n * static_cast<size_t>(dims), 0.0);
  if (n == 0) return coords;
  // B = -1/2 J D^2 J: subtract row and column means of D^2, add back the
  // grand mean.
  std::vector<double> B(n * n);
  std::vector<double> row_mean(n, 0.0);
  double grand = 0;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      const double sq = dist[i * n + j] * dist[i * n + j];
      B[i * n + j] = sq;
      row_mean[i] += sq;
    }
    grand += row_mean[i];
    row_mean[i] /= static_cast<double>(n);
  }
  grand /= static_cast<double>(n * n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) B[i * n + j] = -0.5 * (B[i * n + j] - row_mean[i] - row_mean[j] + grand);
  // Each axis found is removed from B (deflation) before the next; an
  // eigenvalue that is rounding noise next to the trace (the sum of all
  // eigenvalues) ends the axes.
  double trace = 0;
  for (size_t i = 0; i < n; ++i) trace += B[i * n + i];
  std::vector<double> v;
  for (int a = 0; a < dims; ++a) {
    const double lambda = top_eigen(B, n, v);
    if (!(lambda > 1e-12 * trace)) break;  // no further positive axis: zeros
    fix_sign(v);
    const double scale = std::sqrt(lambda);
    for (size_t i = 0; i < n; ++i)
      coords[i * static_cast<size_t>(dims) + static_cast<size_t>(a)] = v[i] * scale;
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) B[i * n + j] -= lambda * v[i] * v[j];
  }
  return coords;
}

}  // namespace eval
