// HeldoutLikelihood: per-word perplexity of held-out documents by document
// completion. A document's words (ids, in order) are split by position: the
// words at even positions (0, 2, 4, ...) are the observed half, those at odd
// positions the held-out half. p(z|d) is inferred from the observed half
// alone (kernel::TopicPosterior, in the mode given, over the observed words
// in their order), and each held-out word w is scored
//   log p(w|d) = log sum over k of p(z=k|d) * p(w|z=k).
// Over the N held-out words of all documents
//   log-likelihood per word = (1/N) * sum of log p(w|d),
//   perplexity = exp(-log-likelihood per word).
// Documents with fewer than 2 words have no held-out half and add nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/topic_model.h"
#include "kernel/topic_posterior.h"

namespace eval {

class HeldoutLikelihood {
 public:
  // The running sum over the documents added so far.
  struct Sum {
    double log_sum = 0;
    uint64_t words = 0;      // held-out words scored
    uint64_t documents = 0;  // documents of 2 words or more
    // NaN while no word has been scored.
    double per_word() const;
    double perplexity() const;
  };

  // The model's values must be positive; the window is the pair window the
  // observed half's terms are formed with.
  HeldoutLikelihood(const kernel::TopicModel& model, int window,
                    kernel::InferMode mode = kernel::InferMode::sum_b);

  // Splits the document, infers p(z|d) from its observed half and adds
  // log p(w|d) of each held-out word to `sum`, in document order. Word ids
  // must lie in [0, model.W). Several sums may be filled at once from
  // different threads.
  void add_doc(const int* ws, size_t n, Sum& sum) const;

 private:
  kernel::TopicPosterior posterior_;
  std::vector<double> pw_by_word_;  // p(w|z) transposed: [w * K + k]
  int K_;
};

}  // namespace eval
