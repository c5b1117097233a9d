// TermLikelihood: how well a model explains a corpus's terms. A term b (two
// or three words, generated with the training windows) has the likelihood
//   p(b) = sum over k of p(z=k) * product over the words w of b of p(w|z=k);
// over all T terms of the corpus
//   log-likelihood per term = (1/T) * sum over b of log p(b),
//   perplexity = exp(-log-likelihood per term).
// Training reports it as it goes and evaluation on any corpus; both use
// this one form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/topic_model.h"

namespace eval {

class TermLikelihood {
 public:
  // The running sum over the terms added so far.
  struct Sum {
    double log_sum = 0;
    uint64_t terms = 0;
    // NaN while no term has been added.
    double per_term() const;
    double perplexity() const;
  };

  // A model as a trainer holds it: per word w a row of counts at
  // cnt + w * stride (the K topics' counts first), and per topic k the
  // denominator 2 n2[k] + 3 n3[k] + W beta. p(w|z=k) = (count + beta) /
  // denom[k] is computed as each term needs it, the same double that
  // p(w|z) of the trainer's estimate holds, so that no K x W table of
  // doubles is built. The rows must outlive the object.
  struct CountRows {
    const int* cnt = nullptr;
    int stride = 0;
    std::vector<double> denom;  // K values
    double beta = 0;
  };

  // Word ids of the documents added must lie in [0, model.W).
  TermLikelihood(const kernel::TopicModel& model, int window);
  // The same likelihood from counts and p(z) (K values).
  TermLikelihood(std::vector<double> pz, CountRows counts, int window);

  // Adds log p(b) of every term of the document to `sum`, in term order.
  // Several sums may be filled at once from different threads.
  void add_doc(const int* ws, size_t n, Sum& sum) const;
  // p(b) of the term with ids a, b and c (c = -1 for a pair).
  double term_probability(int a, int b, int c) const;

 private:
  // sum over k of pz[k] * pa[k] * pb[k] * pc[k] (pc null: a pair), in k
  // order: every way of computing p(b) ends here or repeats its arithmetic.
  double product_sum(const double* pa, const double* pb, const double* pc) const;
  double from_counts(int a, int b, int c) const;

  std::vector<double> pz_;
  std::vector<double> pw_by_word_;  // p(w|z) transposed: [w * K + k]; empty with counts
  CountRows counts_;
  int K_;
  int window_;
};

}  // namespace eval
