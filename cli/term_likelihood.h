// TermLikelihood: how well a model explains a corpus's terms. A term b (two
// or three words, generated with the training windows) has the likelihood
//   p(b) = sum over k of p(z=k) * product over the words w of b of p(w|z=k);
// over all T terms of the corpus
//   log-likelihood per term = (1/T) * sum over b of log p(b),
//   perplexity = exp(-log-likelihood per term).
#pragma once

#include <cstdint>
#include <vector>

#include "topic_model.h"

namespace btm_cli {

class TermLikelihood {
 public:
  // Word ids of the documents added must lie in [0, model.W).
  TermLikelihood(const engine::TopicModel& model, int window);

  void add_doc(const int* ws, size_t n);

  uint64_t terms() const { return terms_; }
  // NaN while no term has been added.
  double log_likelihood_per_term() const;
  double perplexity() const;

 private:
  double term_likelihood(int a, int b, int c) const;

  std::vector<double> pz_;
  std::vector<double> pw_by_word_;  // p(w|z) transposed: [w * K + k]
  int K_;
  int window_;
  double log_sum_ = 0;
  uint64_t terms_ = 0;
};

}  // namespace btm_cli
