// Trainer: collapsed Gibbs sampling of the biterm topic model with
// three-word terms, with an explicit seed. With one thread a run is
// bit-for-bit the estimation of the btm program seeded with the same value.
#pragma once

#include <cstdint>
#include <memory>

#include "corpus.h"
#include "topic_model.h"

namespace engine {

struct TrainConfig {
  int K = 50;           // topics
  int W = 10195;        // vocabulary size; every word id must lie in [0, W)
  double alpha = 5;     // prior on p(z)
  double beta = 0.1;    // prior on p(w|z)
  int window = 15;      // pair window (the triple window is always 10)
  uint32_t seed = 0;    // generator seed
  int threads = 1;      // sweep threads; 1 is the exact sequential sampler
};

class Trainer {
 public:
  // The corpus must outlive the trainer; its ids must lie in [0, W).
  Trainer(const Corpus& corpus, const TrainConfig& cfg);
  ~Trainer();
  Trainer(const Trainer&) = delete;
  Trainer& operator=(const Trainer&) = delete;

  // Seeds the generator and draws every term's first topic uniformly.
  void initialize();
  // One Gibbs sweep over all terms.
  void sweep();
  // Frees the threads of parallel sweeps and their copies of the counts; a
  // later sweep starts them again, with the same result.
  void release_threads();

  // Number of terms (pairs and triples) of the corpus.
  uint64_t terms() const;
  // p(z) and p(w|z) from the current counts, as the model files hold them.
  TopicModel estimate() const;
  // Mean log-likelihood of the corpus's terms under estimate().
  double log_likelihood_per_term() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
