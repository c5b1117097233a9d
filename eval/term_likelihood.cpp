#include "eval/term_likelihood.h"

#include <cmath>
#include <limits>

#include "kernel/term_walk.h"

namespace eval {

TermLikelihood::TermLikelihood(const kernel::TopicModel& model, int window)
    : pz_(model.pz), pw_by_word_(model.pw_z.size()), K_(model.K), window_(window) {
  for (int k = 0; k < model.K; ++k)
    for (int w = 0; w < model.W; ++w) pw_by_word_[static_cast<size_t>(w) * K_ + k] = model.pw(k, w);
}

double TermLikelihood::term_probability(int a, int b, int c) const {
  const double* pa = &pw_by_word_[static_cast<size_t>(a) * K_];
  const double* pb = &pw_by_word_[static_cast<size_t>(b) * K_];
  const double* pc = c < 0 ? nullptr : &pw_by_word_[static_cast<size_t>(c) * K_];
  double p = 0;
  for (int k = 0; k < K_; ++k) p += pz_[k] * pa[k] * pb[k] * (pc ? pc[k] : 1.0);
  return p;
}

void TermLikelihood::add_doc(const int* ws, size_t n, Sum& sum) const {
  kernel::for_each_term(ws, static_cast<int>(n), window_, [&](int a, int b, int c) {
    sum.log_sum += std::log(term_probability(a, b, c));
    ++sum.terms;
  });
}

double TermLikelihood::Sum::per_term() const {
  if (terms == 0) return std::numeric_limits<double>::quiet_NaN();
  return log_sum / static_cast<double>(terms);
}

double TermLikelihood::Sum::perplexity() const { return std::exp(-per_term()); }

}  // namespace eval
