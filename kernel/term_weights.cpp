/*
 * Computes the weights of one term over the padded topics and draws a topic from them, by an AVX2
 * or a scalar path that round alike. The constructor sets the per-topic factors for empty topics;
 * after that the kernels read only the stored factors, so update must follow a change in a topic's
 * counts before the next weights are computed. Weights then go to draw_topic, or through
 * weights_with_prefix, which sums one term's weights while computing the next term's, and on to
 * search_prefix.
 */
#include "kernel/term_weights.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace kernel {

TopicFactors::TopicFactors(int K, int W, double alpha, double beta, uint64_t N)
    : K_(K), Kp_(padded_topics(K)), alpha_(alpha), beta_(beta) {
  beta_w_ = beta * static_cast<double>(W);
  topic_den_ = alpha * static_cast<double>(K) + static_cast<double>(N);
  // Padding topics: finite denominators and pk = 0, so their weight is 0.
  den1_.assign(Kp_, 1.0);
  den2_.assign(Kp_, 1.0);
  den3_.assign(Kp_, 1.0);
  pk_.assign(Kp_, 0.0);
  // Real topics start empty: den1 = beta * W, den2 and den3 one and two more, pk = alpha /
  // topic_den_.
  for (int k = 0; k < K; ++k) update(k, 0, 0);
}

namespace {

// The -1 selects the pair form of topic_weight, which then leaves den3 unused.
void pair_weights_plain(const TopicFactors& f, const int* c1, const int* c2, double* out) {
  for (int k = 0; k < f.padded(); ++k) out[k] = topic_weight(f, k, c1[k], c2[k], -1);
}

void triple_weights_plain(const TopicFactors& f, const int* c1, const int* c2, const int* c3, double* out) {
  for (int k = 0; k < f.padded(); ++k) out[k] = topic_weight(f, k, c1[k], c2[k], c3[k]);
}

// IEEE division and multiplication in vector units round exactly as the
// scalar operations do, so these give the same bits as the plain loops.
__attribute__((target("avx2"))) inline __m256d word_factor(const int* c, const double* den, __m256d b) {
  __m256d cnt = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)));
  return _mm256_div_pd(_mm256_add_pd(cnt, b), _mm256_loadu_pd(den));
}

__attribute__((target("avx2"))) void pair_weights_avx2(const TopicFactors& f, const int* c1, const int* c2,
                                                       double* out) {
  const __m256d b = _mm256_set1_pd(f.beta());
  // padded() is a multiple of 4, so no scalar tail is needed: K = 10 gives 12 topics in three
  // steps. The count rows and out must hold that many values.
  for (int k = 0; k < f.padded(); k += 4) {
    __m256d pw1 = word_factor(c1 + k, f.den1() + k, b);
    __m256d pw2 = word_factor(c2 + k, f.den2() + k, b);
    __m256d w = _mm256_mul_pd(_mm256_mul_pd(_mm256_loadu_pd(f.pk() + k), pw1), pw2);
    _mm256_storeu_pd(out + k, w);
  }
}

__attribute__((target("avx2"))) void triple_weights_avx2(const TopicFactors& f, const int* c1,
                                                         const int* c2, const int* c3, double* out) {
  const __m256d b = _mm256_set1_pd(f.beta());
  for (int k = 0; k < f.padded(); k += 4) {
    __m256d pw1 = word_factor(c1 + k, f.den1() + k, b);
    __m256d pw2 = word_factor(c2 + k, f.den2() + k, b);
    __m256d pw3 = word_factor(c3 + k, f.den3() + k, b);
    __m256d w = _mm256_mul_pd(_mm256_mul_pd(_mm256_loadu_pd(f.pk() + k), pw1), pw2);
    _mm256_storeu_pd(out + k, _mm256_mul_pd(w, pw3));
  }
}

// `triple` is fixed at compile time, so the pair version never reads c3, which is null there. next
// and cur must be separate buffers: next is stored before the same elements of cur are read.
template <bool triple>
__attribute__((target("avx2"))) void weights_with_prefix_avx2(const TopicFactors& f, const int* c1,
                                                              const int* c2, const int* c3, double* next,
                                                              double* cur) {
  const __m256d b = _mm256_set1_pd(f.beta());
  const int K = f.topics();
  double run = cur[0];
  for (int k = 0; k < f.padded(); k += 4) {
    __m256d pw1 = word_factor(c1 + k, f.den1() + k, b);
    __m256d pw2 = word_factor(c2 + k, f.den2() + k, b);
    __m256d w = _mm256_mul_pd(_mm256_mul_pd(_mm256_loadu_pd(f.pk() + k), pw1), pw2);
    if (triple) w = _mm256_mul_pd(w, word_factor(c3 + k, f.den3() + k, b));
    _mm256_storeu_pd(next + k, w);
    const int end = std::min(k + 4, K);
    // Stops at K, not at the padded length, and skips index 0, which run already holds: with K = 6
    // the steps sum indices 1 to 3, then 4 and 5.
    for (int i = std::max(k, 1); i < end; ++i) cur[i] = run = run + cur[i];
  }
}

// The AVX2 functions carry their own target attribute and may run only where this is true.
const bool use_avx2 = __builtin_cpu_supports("avx2");

}  // namespace

void pair_weights(const TopicFactors& f, const int* c1, const int* c2, double* out) {
  if (use_avx2) pair_weights_avx2(f, c1, c2, out);
  else pair_weights_plain(f, c1, c2, out);
}

void triple_weights(const TopicFactors& f, const int* c1, const int* c2, const int* c3, double* out) {
  if (use_avx2) triple_weights_avx2(f, c1, c2, c3, out);
  else triple_weights_plain(f, c1, c2, c3, out);
}

void weights_with_prefix(const TopicFactors& f, const int* c1, const int* c2, const int* c3, double* next,
                         double* cur) {
  if (use_avx2) {
    if (c3) weights_with_prefix_avx2<true>(f, c1, c2, c3, next, cur);
    else weights_with_prefix_avx2<false>(f, c1, c2, c3, next, cur);
    return;
  }
  if (c3) triple_weights_plain(f, c1, c2, c3, next);
  else pair_weights_plain(f, c1, c2, next);
  // Adds in the same ascending order as the AVX2 path and draw_topic, so the sums match bit for
  // bit.
  for (int i = 1; i < f.topics(); ++i) cur[i] += cur[i - 1];
}

int draw_topic(double* w, int K, int r) {
  for (int i = 1; i < K; ++i) w[i] += w[i - 1];
  return search_prefix(w, K, r);
}

namespace {

int count_below_plain(const double* w, int K, double thr) {
  int k = 0;
  for (int i = 0; i < K; ++i) k += w[i] < thr;
  return k;
}

__attribute__((target("avx2,popcnt"))) int count_below_avx2(const double* w, int K, double thr) {
  const __m256d t = _mm256_set1_pd(thr);
  int k = 0, i = 0;
  // Each comparison sets one mask bit per sum below thr, and the popcount adds them up. The scalar
  // loop after it takes the last K % 4 sums.
  for (; i + 4 <= K; i += 4)
    k += __builtin_popcount(_mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(w + i), t, _CMP_LT_OQ)));
  for (; i < K; ++i) k += w[i] < thr;
  return k;
}

}  // namespace

int search_prefix(const double* w, int K, int r) {
  const double u = r / 32767.0;
  // Weights 1, 2, 1 have prefix sums 1, 3, 4; r = 16384 gives a threshold just above 2, one sum
  // lies below it, and topic 1 is drawn.
  const double thr = w[K - 1] * u;
  // Comparisons with NaN are false, so without this test the count would be 0 and topic 0 would be
  // returned.
  if (std::isnan(thr)) return K - 1;
  // The prefix sums of non-negative weights never decrease, so the first
  // index that reaches the threshold is the number of sums below it.
  int k = use_avx2 ? count_below_avx2(w, K, thr) : count_below_plain(w, K, thr);
  return k < K ? k : K - 1;
}

}  // namespace kernel
