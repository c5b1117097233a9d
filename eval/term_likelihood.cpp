/*
 * Sums log p(b) over a document's terms from one of two sources: a p(w|z) table copied out of a
 * model, or a trainer's count rows read in place. A non-null counts_.cnt selects the counts, both
 * in term_probability() and in add_doc(). With counts, a document small enough for the cache first
 * has its words' rows computed into per-thread buffers; otherwise each term is computed on its
 * own. Summing changes only the caller's Sum, which per_term() and perplexity() then turn into
 * averages.
 */
#include "eval/term_likelihood.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "kernel/term_walk.h"

namespace eval {

// The transposed table puts a word's K values side by side, so a term reads two or three
// contiguous rows: with K = 50, word 3 starts at index 150.
TermLikelihood::TermLikelihood(const kernel::TopicModel& model, int window)
    : pz_(model.pz), pw_by_word_(model.pw_z.size()), K_(model.K), window_(window) {
  for (int k = 0; k < model.K; ++k)
    for (int w = 0; w < model.W; ++w) pw_by_word_[static_cast<size_t>(w) * K_ + k] = model.pw(k, w);
}

// K_ is read from pz_, since the parameter pz has already been moved from; this relies on pz_
// being declared before K_.
TermLikelihood::TermLikelihood(std::vector<double> pz, CountRows counts, int window)
    : pz_(std::move(pz)), counts_(std::move(counts)), K_(static_cast<int>(pz_.size())), window_(window) {}

namespace {

// A document's p(w|z) rows from counts are cached while its terms are
// summed when they take at most this many values (8 MiB a thread);
// longer documents compute each value as a term needs it.
const size_t kCachedValues = size_t{1} << 20;

}  // namespace

double TermLikelihood::product_sum(const double* pa, const double* pb, const double* pc) const {
  double p = 0;
  for (int k = 0; k < K_; ++k) p += pz_[k] * pa[k] * pb[k] * (pc ? pc[k] : 1.0);
  return p;
}

double TermLikelihood::from_counts(int a, int b, int c) const {
  const size_t stride = static_cast<size_t>(counts_.stride);
  const int* ca = counts_.cnt + static_cast<size_t>(a) * stride;
  const int* cb = counts_.cnt + static_cast<size_t>(b) * stride;
  const int* cc = c < 0 ? nullptr : counts_.cnt + static_cast<size_t>(c) * stride;
  const double* denom = counts_.denom.data();
  const double beta = counts_.beta;
  double p = 0;
  for (int k = 0; k < K_; ++k) {
    const double pa = (ca[k] + beta) / denom[k], pb = (cb[k] + beta) / denom[k];
    // The factors multiply in the same order as in product_sum(), so cached and uncached terms
    // round alike; a pair's factor of 1.0 changes nothing.
    p += pz_[k] * pa * pb * (cc ? (cc[k] + beta) / denom[k] : 1.0);
  }
  return p;
}

double TermLikelihood::term_probability(int a, int b, int c) const {
  if (counts_.cnt) return from_counts(a, b, c);
  const double* pa = &pw_by_word_[static_cast<size_t>(a) * K_];
  const double* pb = &pw_by_word_[static_cast<size_t>(b) * K_];
  const double* pc = c < 0 ? nullptr : &pw_by_word_[static_cast<size_t>(c) * K_];
  return product_sum(pa, pb, pc);
}

void TermLikelihood::add_doc(const int* ws, size_t n, Sum& sum) const {
  auto add = [&](double p) {
    sum.log_sum += std::log(p);
    ++sum.terms;
  };
  // n counts repeated words too, so the product bounds the rows needed from above: with K = 100,
  // documents of up to 10485 words are cached.
  if (!counts_.cnt || n * static_cast<size_t>(K_) > kCachedValues) {
    kernel::for_each_term(ws, static_cast<int>(n), window_,
                          [&](int a, int b, int c) { add(term_probability(a, b, c)); });
    return;
  }
  // The rows of the document's distinct words, computed once for all the
  // terms that hold them: the same values as from_counts() gives.
  thread_local std::vector<int> words;
  thread_local std::vector<double> rows;
  words.assign(ws, ws + n);
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  rows.resize(words.size() * static_cast<size_t>(K_));
  const size_t stride = static_cast<size_t>(counts_.stride);
  for (size_t i = 0; i < words.size(); ++i) {
    const int* cw = counts_.cnt + static_cast<size_t>(words[i]) * stride;
    double* r = rows.data() + i * K_;
    for (int k = 0; k < K_; ++k) r[k] = (cw[k] + counts_.beta) / counts_.denom[k];
  }
  // The search result is used without an equality check, so w must be one of the document's own
  // words.
  auto row = [&](int w) {
    const size_t i = static_cast<size_t>(std::lower_bound(words.begin(), words.end(), w) - words.begin());
    return rows.data() + i * K_;
  };
  kernel::for_each_term(ws, static_cast<int>(n), window_, [&](int a, int b, int c) {
    add(product_sum(row(a), row(b), c < 0 ? nullptr : row(c)));
  });
}

double TermLikelihood::Sum::per_term() const {
  if (terms == 0) return std::numeric_limits<double>::quiet_NaN();
  return log_sum / static_cast<double>(terms);
}

// With no terms the NaN passes through exp; a mean of log(0.25) gives 4.
double TermLikelihood::Sum::perplexity() const { return std::exp(-per_term()); }

}  // namespace eval
