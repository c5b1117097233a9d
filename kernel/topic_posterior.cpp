#include "kernel/topic_posterior.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "kernel/normalize.h"
#include "kernel/term_walk.h"
#include "kernel/term_weights.h"

namespace kernel {

TopicPosterior::TopicPosterior(const TopicModel& model, InferMode mode, int window)
    : TopicPosterior(WordRows::of(model), mode, window) {}

TopicPosterior::TopicPosterior(WordRows&& rows, InferMode mode, int window)
    : K_(rows.K), Kp_(rows.Kp), W_(rows.W), mode_(mode), window_(window), pw_(std::move(rows.pw)) {
  pz_.assign(Kp_, 0.0);
  std::copy(rows.pz.begin(), rows.pz.begin() + K_, pz_.begin());
}

namespace {

// Divides every value by the sum of all values: a plain normalisation
// without smoothing.
void normalize(double* p, int K) { kernel::normalize(p, K, 0.0, ordered_sum(p, K)); }

}  // namespace

namespace {

struct Posterior {
  const double *a, *b, *c;  // the term's p(w|z) rows; c is null for a pair
};

// out[k] = ((pz[k] * a[k]) * b[k]) * c[k] for the padded topics.
void term_products_plain(const double* pz, const Posterior& t, int Kp, double* out) {
  for (int k = 0; k < Kp; ++k) {
    double v = pz[k] * t.a[k] * t.b[k];
    out[k] = t.c ? v * t.c[k] : v;
  }
}

__attribute__((target("avx2"))) void term_products_avx2(const double* pz, const Posterior& t, int Kp,
                                                        double* out) {
  for (int k = 0; k < Kp; k += 4) {
    __m256d v = _mm256_mul_pd(_mm256_mul_pd(_mm256_loadu_pd(pz + k), _mm256_loadu_pd(t.a + k)),
                              _mm256_loadu_pd(t.b + k));
    if (t.c) v = _mm256_mul_pd(v, _mm256_loadu_pd(t.c + k));
    _mm256_storeu_pd(out + k, v);
  }
}

// acc[k] += p[k] / d: a posterior normalised by its sum d and added. (The
// normalisation's "+ 0.0" leaves every non-negative value unchanged.)
void add_normalized_plain(const double* p, double d, int Kp, double* acc) {
  for (int k = 0; k < Kp; ++k) acc[k] += p[k] / d;
}

__attribute__((target("avx2"))) void add_normalized_avx2(const double* p, double d, int Kp, double* acc) {
  const __m256d dv = _mm256_set1_pd(d);
  for (int k = 0; k < Kp; k += 4) {
    __m256d q = _mm256_div_pd(_mm256_loadu_pd(p + k), dv);
    _mm256_storeu_pd(acc + k, _mm256_add_pd(_mm256_loadu_pd(acc + k), q));
  }
}

const bool use_avx2 = __builtin_cpu_supports("avx2");

// Sums of n <= 4 rows of K values each, every sum formed from 0.0 in
// ascending order; the rows' additions are interleaved so that their
// serial chains overlap.
void row_sums(const double* rows, int stride, int n, int K, double* sums) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  const double *r0 = rows, *r1 = rows + stride, *r2 = rows + 2 * stride, *r3 = rows + 3 * stride;
  for (int k = 0; k < K; ++k) {
    s0 += r0[k];
    s1 += r1[k];
    s2 += r2[k];
    s3 += r3[k];
  }
  const double all[4] = {s0, s1, s2, s3};
  std::copy(all, all + n, sums);
}

}  // namespace

// The posteriors of the document's terms under `prior`, summed in term
// order. Terms are taken four at a time so that the serial sums of their
// normalisations overlap; every value is still rounded as the
// one-term-at-a-time order rounds it.
size_t TopicPosterior::add_term_posteriors(const int* ws, size_t n, const double* prior,
                                           double* acc) const {
  // Scratch kept per thread: no allocation per document. The terms are
  // taken as the walk gives them, four at a time, and never all held: a
  // document of millions of words has billions of terms.
  thread_local std::vector<double> rows;
  rows.assign(4 * Kp_, 0.0);
  Posterior group[4];
  int g = 0;
  size_t terms = 0;
  auto add_group = [&] {
    for (int j = 0; j < g; ++j)
      (use_avx2 ? term_products_avx2 : term_products_plain)(prior, group[j], Kp_, &rows[j * Kp_]);
    double sums[4];
    row_sums(rows.data(), Kp_, g, K_, sums);
    for (int j = 0; j < g; ++j)
      (use_avx2 ? add_normalized_avx2 : add_normalized_plain)(&rows[j * Kp_], 0.0 + sums[j], Kp_, acc);
    terms += static_cast<size_t>(g);
    g = 0;
  };
  for_each_term(ws, static_cast<int>(n), window_, [&](int a, int b, int c) {
    if (b >= W_) return;
    if (c >= W_) throw std::out_of_range("word id outside the model's vocabulary");
    group[g++] = {pw(a), pw(b), c >= 0 ? pw(c) : nullptr};
    if (g == 4) add_group();
  });
  if (g > 0) add_group();
  return terms;
}

void TopicPosterior::sum_b(const int* ws, size_t n, double* out) const {
  std::fill(out, out + K_, 0.0);
  if (n == 1) {
    // The one-word case has no vocabulary test in btm's inference (an id
    // outside stops the run there); never read outside the model here.
    if (ws[0] >= W_) throw std::out_of_range("word id outside the model's vocabulary");
    const double* p0 = pw(ws[0]);
    for (int k = 0; k < K_; ++k) out[k] = pz_[k] * p0[k];
  } else {
    thread_local std::vector<double> acc;  // scratch kept per thread
    acc.assign(Kp_, 0.0);
    add_term_posteriors(ws, n, pz_.data(), acc.data());
    std::copy(acc.begin(), acc.begin() + K_, out);
  }
  normalize(out, K_);
}

void TopicPosterior::sub_w(const int* ws, size_t n, double* out) const {
  std::fill(out, out + K_, 0.0);
  thread_local std::vector<double> pz_w;  // scratch kept per thread
  pz_w.resize(K_);
  for (size_t i = 0; i < n; ++i) {
    if (ws[i] >= W_) continue;
    const double* p = pw(ws[i]);
    for (int k = 0; k < K_; ++k) pz_w[k] = pz_[k] * p[k];
    normalize(pz_w.data(), K_);
    for (int k = 0; k < K_; ++k) out[k] += pz_w[k];
  }
  normalize(out, K_);
}

void TopicPosterior::mix(const int* ws, size_t n, double* out) const {
  std::copy(pz_.begin(), pz_.begin() + K_, out);
  const double scale = static_cast<double>(W_);
  for (size_t i = 0; i < n; ++i) {
    if (ws[i] >= W_) continue;
    const double* p = pw(ws[i]);
    for (int k = 0; k < K_; ++k) out[k] *= p[k] * scale;
  }
  normalize(out, K_);
}

// The fixed point of the document's own mixture theta with the model held:
// theta(z) <- (sum over the terms b of r_b(z) + s) / (|B| + K s), with
// r_b(z) = theta(z) prod_{w in b} p(w|z) / sum_k theta(k) prod_{w in b} p(w|k),
// the posterior of each term under theta in place of p(z) (an EM step of
// the mixture weights; s is kEmSmoothing). It starts from sub_w's row.
void TopicPosterior::em(const int* ws, size_t n, double* out) const {
  sub_w(ws, n, out);
  // No known word (sub_w's NaN row) or fewer than two words: no term to fit.
  if (n < 2 || std::isnan(out[0])) return;
  thread_local std::vector<double> theta, acc;  // scratch kept per thread
  theta.assign(Kp_, 0.0);                       // padded with zeros, as the term products read Kp values
  std::copy(out, out + K_, theta.begin());
  acc.resize(Kp_);
  for (int it = 0; it < kEmIterations; ++it) {
    std::fill(acc.begin(), acc.end(), 0.0);
    // None of the terms has all its words in the model: sub_w's row stands.
    if (add_term_posteriors(ws, n, theta.data(), acc.data()) == 0) break;
    kernel::normalize(acc.data(), static_cast<size_t>(K_), kEmSmoothing, ordered_sum(acc.data(), K_));
    // A term that no topic explains to within the doubles' range (a sum of
    // 0) gives NaN: the last finite theta stands.
    double change = 0;
    for (int k = 0; k < K_; ++k) change += std::fabs(acc[k] - theta[k]);
    if (!std::isfinite(change)) break;
    std::copy(acc.begin(), acc.begin() + K_, theta.begin());
    if (change < kEmTolerance) break;
  }
  std::copy(theta.begin(), theta.begin() + K_, out);
}

void TopicPosterior::infer(const int* ws, size_t n, double* out) const {
  switch (mode_) {
    case InferMode::sum_b: sum_b(ws, n, out); break;
    case InferMode::sub_w: sub_w(ws, n, out); break;
    case InferMode::mix: mix(ws, n, out); break;
    case InferMode::em: em(ws, n, out); break;
  }
}

}  // namespace kernel
