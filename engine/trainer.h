// Trainer: collapsed Gibbs sampling of the biterm topic model with
// three-word terms, with an explicit seed. With one thread a run is
// bit-for-bit the estimation of the btm program seeded with the same value.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>

#include "base/status.h"
#include "engine/background_sweep.h"
#include "engine/count_exchange.h"
#include "engine/count_model.h"
#include "engine/prior_fit.h"
#include "engine/sampler_kind.h"
#include "kernel/corpus.h"
#include "kernel/fixed_run.h"
#include "kernel/topic_model.h"

namespace engine {

// The most count cells (K x W) a model may have; far beyond any real
// vocabulary, it stops a stray huge id from asking for all memory.
constexpr long long kMaxCountCells = 1LL << 31;

// Steps per term of the mh sampler when none is given: on the planted
// corpora of bench/sampler_bench.sh, 4 steps reached the exact sampler's
// likelihood at K 1000 in less time than 2.
constexpr int kDefaultMhSteps = 4;

struct TrainConfig {
  int K = fixed_run::topics;            // topics
  int W = fixed_run::vocab_size;        // vocabulary size; every word id must lie in [0, W)
  double alpha = fixed_run::alpha;      // prior on p(z)
  double beta = fixed_run::beta;        // prior on p(w|z)
  int window = fixed_run::pair_window;  // pair window (the triple window is always 10)
  uint32_t seed = 0;                    // generator seed
  int threads = 1;                      // sweep threads; 1 is the exact sequential sampler
  Sampler sampler = Sampler::exact;
  int mh_steps = kDefaultMhSteps;  // mh: steps per term, at least 1
  // Learned beta (engine/prior_fit.h): after every sweep s with s % every
  // == 0 and s >= burn_in (s counts the sweeps since initialize()), beta
  // is refitted to the counts; 0: beta stays as given.
  int optimize_every = 0;
  int optimize_burn_in = kDefaultOptimizeBurnIn;
  // Topic 0 is a background topic: its word distribution is fixed to the
  // corpus's word frequencies (CountModel::background_row), not sampled,
  // and any word of a term may come from it (engine/background_sweep.h).
  bool background = false;
  // The share of the words of topics 1.. that come from the background
  // (with `background`; strictly between 0 and 1).
  double background_share = kDefaultBackgroundShare;
  // mh on one thread: the tables are built from a copy of the counts that
  // the sweep then changes in place (the faster layout), or, without it,
  // from the counts themselves while a view holds the sweep's changes, as
  // a parallel worker's does (less memory by about a count table, slower
  // per term). The same draws and results either way.
  bool mh_snapshot = true;
};

class Trainer {
 public:
  // The corpus must outlive the trainer; its ids must lie in [0, W).
  Trainer(const kernel::Corpus& corpus, const TrainConfig& cfg);
  ~Trainer();
  Trainer(const Trainer&) = delete;
  Trainer& operator=(const Trainer&) = delete;

  // The bytes that a run on `terms` terms of `docs` documents holds at its
  // peak: the count table, with several threads each thread's changes
  // during a sweep, the labels, the term index and one p(w|z) of estimate(); with
  // `likelihood`, also the copy that log_likelihood_per_term() makes. A
  // double, since the product may exceed 64 bits for absurd settings.
  // `distributed` adds the copy of the counts that a sweep's exchange keeps.
  static double memory_needed(const TrainConfig& cfg, uint64_t terms, uint64_t docs, bool likelihood,
                              bool distributed = false);

  // Makes this trainer one of several, each holding a share of the
  // documents (the corpus given here): after every sweep, the changes of
  // all of them are summed through `exchange`, and the log-likelihood per
  // term is that of all shares. Every process calls the trainer's methods
  // in the same order. Set before the first sweep; null: alone. The counts
  // of initialize() and read_state() are this process's own until the next
  // sweep() or log_likelihood_per_term() sums them.
  void set_count_exchange(CountExchange* exchange);

  // Seeds the generator and draws every term's first topic uniformly.
  void initialize();

  // The sampler's whole state, compactly: a header naming the run's
  // settings, each generator's state and every term's label in its
  // smallest type. A trainer of the same corpus and settings that reads it
  // (in place of initialize()) continues exactly where this one stands.
  void write_state(std::ostream& out) const;
  // Reads a state that write_state wrote, with `read(buf, n)` giving up to
  // n bytes (fewer only at the end). A data error with the reason when it
  // is cut short, damaged or of another corpus or setting; the trainer is
  // then to be abandoned. The format: engine/checkpoint.h.
  base::Status read_state(const std::function<size_t(char*, size_t)>& read);
  // One Gibbs sweep over all terms.
  void sweep();
  // A flag that sweeps poll every few thousand terms (null: none, the
  // default). Once it is true, a sweep stops early, leaving the terms not
  // yet reached with their labels; the run then no longer follows the
  // chain of its seed and is meant to be abandoned. The flag must outlive
  // the sweeps that poll it.
  void set_stop_flag(const std::atomic<bool>* stop);
  // Frees the threads of parallel sweeps and their copies of the counts; a
  // later sweep starts them again, with the same result.
  void release_threads();

  // Number of terms (pairs and triples) of the corpus.
  uint64_t terms() const;
  // The bytes that write_state writes.
  uint64_t state_bytes() const;
  // The same for any corpus and pair window, without a trainer.
  static uint64_t corpus_terms(const kernel::Corpus& corpus, int window);
  // p(z) and p(w|z) from the current counts, as the model files hold them.
  kernel::TopicModel estimate() const;
  // The same model without the dense copy: it reads this trainer's counts,
  // so it is valid while the trainer lives and does not sweep.
  CountModel count_model() const;
  // Mean log-likelihood of the corpus's terms under estimate() (with a
  // count exchange, of all shares' terms).
  double log_likelihood_per_term() const;
  // The beta that the sweeps and estimate() use now: the configured one,
  // or with optimize_every the last one learned.
  double beta() const;
  // The sweeps done since initialize() (for a state read, since the run's).
  uint64_t sweeps_done() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
