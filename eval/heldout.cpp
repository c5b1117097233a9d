#include "eval/heldout.h"

#include <cmath>
#include <limits>

namespace eval {

HeldoutLikelihood::HeldoutLikelihood(const kernel::TopicModel& model, int window, kernel::InferMode mode)
    : posterior_(model, mode, window), pw_by_word_(model.pw_z.size()), K_(model.K) {
  for (int k = 0; k < model.K; ++k)
    for (int w = 0; w < model.W; ++w) pw_by_word_[static_cast<size_t>(w) * K_ + k] = model.pw(k, w);
}

void HeldoutLikelihood::add_doc(const int* ws, size_t n, Sum& sum) const {
  if (n < 2) return;
  // Scratch kept per thread: no allocation per document.
  thread_local std::vector<int> observed;
  thread_local std::vector<double> pz_d;
  observed.clear();
  for (size_t i = 0; i < n; i += 2) observed.push_back(ws[i]);
  pz_d.resize(K_);
  // A one-word observed half has no term; the posterior's sum_b then gives
  // p(z|d) proportional to p(z) * p(w|z) of that word.
  posterior_.infer(observed.data(), observed.size(), pz_d.data());
  for (size_t i = 1; i < n; i += 2) {
    const double* pw = &pw_by_word_[static_cast<size_t>(ws[i]) * K_];
    double p = 0;
    for (int k = 0; k < K_; ++k) p += pz_d[k] * pw[k];
    sum.log_sum += std::log(p);
    ++sum.words;
  }
  ++sum.documents;
}

double HeldoutLikelihood::Sum::per_word() const {
  if (words == 0) return std::numeric_limits<double>::quiet_NaN();
  return log_sum / static_cast<double>(words);
}

double HeldoutLikelihood::Sum::perplexity() const { return std::exp(-per_word()); }

}  // namespace eval
