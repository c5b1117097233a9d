#include "engine/trainer.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <vector>

#include "engine/background_sweep.h"
#include "engine/checkpoint.h"
#include "engine/count_model.h"
#include "engine/count_sync.h"
#include "engine/delta_counts.h"
#include "engine/mh_sweep.h"
#include "engine/prior_fit.h"
#include "engine/topic_counts.h"
#include "engine/topic_labels.h"
#include "eval/term_likelihood.h"
#include "kernel/crt_random.h"
#include "kernel/mix_random.h"
#include "kernel/normalize.h"
#include "kernel/pipelined_sweep.h"
#include "kernel/share.h"
#include "kernel/term_walk.h"
#include "kernel/term_weights.h"
#include "kernel/thread_pool.h"

namespace engine {

using kernel::Corpus;
using kernel::CrtRandom;
using kernel::MixRandom;
using kernel::Term;
using kernel::ThreadPool;
using kernel::TopicFactors;
using kernel::TopicModel;

namespace {

// The terms of documents d0..d1 in training order, generated a few
// positions at a time into a small buffer, so that even one very long
// document never has all its terms in memory at once.
class TermStream {
 public:
  // buf is the caller's, kept from sweep to sweep: freeing it at the end
  // of every sweep would return its pages to the system each time.
  // A stream with `stop` ends early once the flag is true, checked at
  // every refill of the buffer.
  TermStream(const Corpus& corpus, int win, size_t d0, size_t d1, std::vector<Term>& buf,
             const std::atomic<bool>* stop)
      : corpus_(corpus), win_(win), d_(d0), d1_(d1), buf_(buf), stop_(stop) {
    buf_.clear();
  }

  bool next(Term& t) {
    while (pos_ == buf_.size()) {
      if (d_ == d1_) return false;
      refill();
    }
    t = buf_[pos_++];
    return true;
  }

 private:
  void refill() {
    buf_.clear();
    pos_ = 0;
    if (stop_ && stop_->load(std::memory_order_relaxed)) {
      d_ = d1_;
      return;
    }
    while (d_ < d1_ && buf_.size() < 4096) {
      const int n = static_cast<int>(corpus_.doc_size(d_));
      if (i_ + 1 >= n) {
        ++d_;
        i_ = 0;
        continue;
      }
      kernel::for_each_term_at(corpus_.doc_begin(d_), n, i_++, win_, [&](int a, int b, int c) {
        buf_.push_back({a, b, c});
      });
    }
  }

  const Corpus& corpus_;
  int win_;
  size_t d_, d1_;
  int i_ = 0;  // the next position of document d_
  std::vector<Term>& buf_;
  const std::atomic<bool>* stop_;
  size_t pos_ = 0;
};

// One sampler: its own view of the counts, the factors in step with them
// and its own generator. The sequential run has one, which holds the
// counts (TopicCounts); a parallel sweep one per thread, each seeing the
// same snapshot (the sequential worker's counts, unchanged during the
// sweep) plus its own changes (DeltaCounts). Aligned so that no two workers
// share a cache line: each writes its generator and counts on every term.
template <class Counts>
struct alignas(64) WorkerOf {
  Counts counts;
  TopicFactors factors;
  CrtRandom rng;
  MixRandom mix;  // the mh sampler's generator
  std::vector<double> weights, next_weights;
  std::vector<Term> terms;  // the term stream's buffer

  template <class... Args>
  WorkerOf(const TrainConfig& c, double beta, uint64_t N, uint32_t seed, const Args&... counts_args)
      : counts(counts_args...), factors(c.K, c.W, c.alpha, beta, N), rng(seed),
        weights(kernel::padded_topics(c.K)), next_weights(kernel::padded_topics(c.K)) {}

  void refresh_factors() {
    for (int k = 0; k < factors.topics(); ++k) factors.update(k, counts.n2[k], counts.n3[k]);
  }

  void remove(const Term& t, int z) {
    counts.add(t.a, t.b, t.c, z, -1);
    factors.update(z, counts.n2[z], counts.n3[z]);
  }
  void insert(const Term& t, int k) {
    counts.add(t.a, t.b, t.c, k, +1);
    factors.update(k, counts.n2[k], counts.n3[k]);
  }
  // The same for a run with a background topic, whose labels also name
  // the term's background words (engine/background_sweep.h).
  void add_labelled(const Term& t, uint32_t label, int d) {
    const int K = factors.topics(), z = switched_topic(label, K);
    add_switched(counts, t, z, switched_mask(label, K), d);
    factors.update(z, counts.n2[z], counts.n3[z]);
  }
};
using Worker = WorkerOf<TopicCounts>;
using SweepWorker = WorkerOf<DeltaCounts>;

// Word w's counts as the mh sampler reads them (engine/mh_sweep.h).
mh_ops::RowView view_of(const TopicCounts& c, int w) { return {c.row(w)}; }
DeltaCounts::View view_of(const DeltaCounts& c, int w) { return c.view(w); }
void prefetch_word_of(const TopicCounts&, int) {}
void prefetch_word_of(const DeltaCounts& c, int w) { c.prefetch_word(w); }

// The operations of one sweep of a worker over a term stream, pipelined
// or mh, with labels[i] the topic of the stream's i-th term.
template <class Label, class W>
struct StreamSweep {
  TermStream& ts;
  Label* labels;
  W& w;

  bool next(Term& t) { return ts.next(t); }
  int label(uint64_t i) const { return static_cast<int>(labels[i]); }
  void remove(uint64_t i, const Term& t) { w.remove(t, static_cast<int>(labels[i])); }
  void insert(uint64_t i, const Term& t, int k) {
    w.insert(t, k);
    labels[i] = static_cast<Label>(k);
  }
  void move(uint64_t i, const Term& t, int k) {
    w.remove(t, static_cast<int>(labels[i]));
    insert(i, t, k);
  }
  const int* row(int word) { return w.counts.row(word); }
  auto word_view(int word) const { return view_of(w.counts, word); }
  void prefetch_word(int word) const { prefetch_word_of(w.counts, word); }
  void topic_terms(int k, int& n2, int& n3) const {
    n2 = w.counts.n2[k];
    n3 = w.counts.n3[k];
  }
  const TopicFactors& factors() { return w.factors; }
  int random() { return w.rng.next(); }
};

// A run with a background topic: topic 0's fixed p(w|z), the beta of the
// sweep and the background's share (engine/background_sweep.h).
struct BackgroundRun {
  const double* pb;
  int W;
  double beta, share;
};

// The operations of background_sweep_terms over a term stream.
template <class Label, class W>
struct BackgroundSweep : StreamSweep<Label, W> {
  uint32_t label(uint64_t i) const { return static_cast<uint32_t>(this->labels[i]); }
  void remove(uint64_t i, const Term& t) { this->w.add_labelled(t, label(i), -1); }
  void insert(uint64_t i, const Term& t, uint32_t to) {
    this->w.add_labelled(t, to, +1);
    this->labels[i] = static_cast<Label>(to);
  }
  double uniform() { return this->w.mix.uniform(); }
};

// One worker's sweep of documents d0..d1 (t0: the index of d0's first
// term): the exact sampler's, or with `tables` the mh sampler's, or with
// `background` that of a run with a background topic.
template <class Label, class W>
void sweep_docs(const Corpus& corpus, int win, size_t d0, size_t d1, uint64_t t0, Label* labels, W& w,
                const MhTables* tables, int steps, const std::atomic<bool>* stop,
                const BackgroundRun* background) {
  TermStream ts(corpus, win, d0, d1, w.terms, stop);
  if (background) {
    BackgroundSweep<Label, W> ops{{ts, labels + t0, w}};
    if (tables)
      background_mh_terms(ops, *tables, steps, w.mix, background->pb, background->W, background->beta,
                          background->share);
    else
      background_sweep_terms(ops, background->pb, background->W, background->beta, background->share,
                             w.next_weights);
    return;
  }
  StreamSweep<Label, W> ops{ts, labels + t0, w};
  if (tables) mh_sweep_terms(ops, *tables, steps, w.mix);
  else kernel::pipelined_sweep(ops, w.weights.data(), w.next_weights.data());
}

// The seed of worker `index`'s mh generator in a run seeded with `seed`
// (the sequential sampler's is index 0's).
uint64_t mix_seed(uint32_t seed, int index) {
  return static_cast<uint64_t>(kernel::worker_seed(seed, index)) << 32 |
         kernel::worker_seed(seed, -1 - index);
}

}  // namespace

struct Trainer::Impl {
  const Corpus& corpus;
  TrainConfig cfg;
  // Index of each document's first term, then the number of all terms;
  // both before `main`, which is built with that number.
  std::vector<uint64_t> doc_term_start;
  uint64_t N;
  TopicLabels labels;  // one per term
  Worker main;
  // Parallel sweeps: one worker per thread, each allocated by its own
  // thread, so that the small per-topic arrays that a worker writes on every
  // term do not sit in the same cache lines as another worker's.
  std::vector<std::unique_ptr<SweepWorker>> workers;
  std::unique_ptr<ThreadPool> pool;   // their threads, kept from sweep to sweep
  std::vector<CrtRandom> saved_rngs;  // the workers' generators after release_threads
  std::vector<MixRandom> saved_mix;   // and their mh generators
  // The mh sampler: its tables, built from counts that stay unchanged while
  // they are used. With several threads those are `main`'s, until the
  // workers are merged; with one, a snapshot of them (cfg.mh_snapshot), or
  // `main`'s while `solo`, a view of them as a parallel worker's is, holds
  // the sweep's changes with `main`'s generators.
  std::unique_ptr<MhTables> tables;
  std::unique_ptr<TopicCounts> snapshot;
  std::unique_ptr<SweepWorker> solo;
  std::vector<size_t> split;                // thread t sweeps documents split[t]..split[t+1]
  const std::atomic<bool>* stop = nullptr;  // set_stop_flag's
  // With several processes: the sums of their counts (alone: none).
  CountSync sync;
  // The beta of the sweeps (cfg.beta until one is learned) and the sweeps
  // done, which decide when it is learned.
  double beta;
  uint64_t sweeps = 0;
  // With a background topic: topic 0's p(w|z), from this process's
  // corpus until the first sweep (or log-likelihood) of a run on several
  // processes makes it that of all shares.
  std::shared_ptr<const std::vector<double>> background;
  bool background_shared = true;

  // The counts of all processes, the first time they are needed after
  // initialize() or read_state().
  void share_counts() {
    if (!background_shared) share_background();
    if (sync.share_local(main.counts)) main.refresh_factors();
  }

  Impl(const Corpus& c, const TrainConfig& config)
      : corpus(c), cfg(config), doc_term_start(term_starts(c, config.window)), N(doc_term_start.back()),
        labels(config.background ? kSwitchMasks * config.K : config.K, N),
        main(config, config.beta, N, config.seed, config.K, config.W), sync(N), beta(config.beta) {
    main.mix = MixRandom(mix_seed(config.seed, 0));
    if (cfg.background) {
      background = std::make_shared<const std::vector<double>>(CountModel::background_row(word_tokens(),
                                                                                          cfg.beta));
    }
  }

  // The tokens of each word of this process's corpus.
  std::vector<long long> word_tokens() const {
    std::vector<long long> t(static_cast<size_t>(cfg.W), 0);
    for (size_t d = 0; d < corpus.docs(); ++d)
      for (size_t i = 0; i < corpus.doc_size(d); ++i) ++t[static_cast<size_t>(corpus.doc_begin(d)[i])];
    return t;
  }

  // The background of all shares: their tokens of each word summed.
  void share_background() {
    background_shared = true;
    const std::vector<long long> own = word_tokens();
    std::vector<int> sums(own.size());
    for (size_t w = 0; w < own.size(); ++w) {
      if (own[w] > INT_MAX) throw std::overflow_error("a word has more than 2^31 tokens");
      sums[w] = static_cast<int>(own[w]);
    }
    sync.sum_values(sums.data(), sums.size());
    background = std::make_shared<const std::vector<double>>(
        CountModel::background_row(std::vector<long long>(sums.begin(), sums.end()), cfg.beta));
  }

  // Sets the beta of the sweeps: every worker's factors (and the mh
  // tables, rebuilt at the next sweep) from it.
  void set_beta(double b) {
    beta = b;
    main.factors = TopicFactors(cfg.K, cfg.W, cfg.alpha, beta, N);
    main.refresh_factors();
    for (const auto& w : workers) w->factors = main.factors;
    if (solo) solo->factors = main.factors;
    tables.reset();
  }

  // After sweep `sweeps`: refits beta when it is due. Every process holds
  // the same counts here, so each finds the same value.
  void learn_priors() {
    if (cfg.optimize_every <= 0 || sweeps < static_cast<uint64_t>(cfg.optimize_burn_in) ||
        sweeps % static_cast<uint64_t>(cfg.optimize_every) != 0)
      return;
    set_beta(fit_symmetric_beta(main.counts, cfg.K, cfg.W, cfg.background ? 1 : 0, beta));
  }

  static std::vector<uint64_t> term_starts(const Corpus& c, int window) {
    std::vector<uint64_t> starts;
    starts.reserve(c.docs() + 1);
    uint64_t t = 0;
    for (size_t d = 0; d < c.docs(); ++d) {
      starts.push_back(t);
      t += kernel::count_terms(static_cast<int>(c.doc_size(d)), window);
    }
    starts.push_back(t);
    return starts;
  }

  // The generators: the main one, then with several threads each worker's
  // (running, kept by release_workers, or not yet started).
  std::vector<uint32_t> generator_states() const {
    std::vector<uint32_t> g{main.rng.state()};
    if (cfg.threads <= 1) return g;
    for (int i = 0; i < cfg.threads; ++i)
      g.push_back(!workers.empty()      ? workers[i]->rng.state()
                  : !saved_rngs.empty() ? saved_rngs[i].state()
                                        : CrtRandom(kernel::worker_seed(cfg.seed, i)).state());
    return g;
  }

  // The mh generators: the main one with one thread, else each worker's.
  std::vector<uint64_t> mix_states() const {
    if (cfg.threads <= 1) return {main.mix.state()};
    std::vector<uint64_t> g;
    for (int i = 0; i < cfg.threads; ++i)
      g.push_back(!workers.empty()     ? workers[i]->mix.state()
                  : !saved_mix.empty() ? saved_mix[i].state()
                                       : mix_seed(cfg.seed, i));
    return g;
  }

  // The run as its sampler state names it, with the generators' states.
  Checkpoint checkpoint() const {
    Checkpoint c;
    c.sampler = cfg.sampler;
    c.mh_steps = cfg.mh_steps;
    c.K = cfg.K;
    c.W = cfg.W;
    c.window = cfg.window;
    c.threads = cfg.threads;
    c.docs = corpus.docs();
    c.alpha = cfg.alpha;
    c.beta = cfg.beta;
    c.optimize_every = cfg.optimize_every;
    c.optimize_burn_in = cfg.optimize_every > 0 ? cfg.optimize_burn_in : 0;
    c.background = cfg.background;
    c.background_share = cfg.background_share;
    c.sweeps = sweeps;
    c.learned_beta = beta;
    c.generators = generator_states();
    // The background sampler draws from the mh generators as well.
    if (cfg.sampler == Sampler::mh || cfg.background) c.mix = mix_states();
    return c;
  }

  // After the labels are read: the counts from them and the generators
  // from `g` and `mix` (as generator_states() and mix_states() list them).
  // A data error when a label names background words that its term does
  // not have.
  base::Status restore(const std::vector<uint32_t>& g, const std::vector<uint64_t>& mix) {
    workers.clear();
    solo.reset();
    pool.reset();
    main.rng = CrtRandom(g[0]);
    saved_rngs.clear();
    for (size_t i = 1; i < g.size(); ++i) saved_rngs.emplace_back(g[i]);
    saved_mix.clear();
    if (cfg.threads <= 1 && !mix.empty()) main.mix = MixRandom(mix[0]);
    if (cfg.threads > 1)
      for (uint64_t m : mix) saved_mix.emplace_back(m);
    main.counts.clear();
    uint64_t bad = UINT64_MAX;
    labels.with_array([this, &bad](const auto* array) {
      uint64_t t = 0;
      for (size_t d = 0; d < corpus.docs(); ++d)
        kernel::for_each_term(corpus.doc_begin(d), static_cast<int>(corpus.doc_size(d)), cfg.window,
                              [&](int a, int b, int c) {
                                const uint32_t label = static_cast<uint32_t>(array[t++]);
                                if (!cfg.background) {
                                  main.counts.add(a, b, c, static_cast<int>(label), +1);
                                  return;
                                }
                                const Term term{a, b, c};
                                const int z = switched_topic(label, cfg.K), m = switched_mask(label, cfg.K);
                                if (!valid_switch(term, z, m)) {
                                  if (bad == UINT64_MAX) bad = t - 1;
                                  return;
                                }
                                add_switched(main.counts, term, z, m, +1);
                              });
    });
    main.refresh_factors();
    if (bad != UINT64_MAX)
      return base::Status::data("the sampler state is damaged: term " + std::to_string(bad) +
                                " has background words it does not hold");
    return base::Status::ok();
  }

  template <class Label>
  void init_labels(Label* labels) {
    uint64_t t = 0;
    for (size_t d = 0; d < corpus.docs(); ++d)
      kernel::for_each_term(corpus.doc_begin(d), static_cast<int>(corpus.doc_size(d)), cfg.window,
                            [&](int a, int b, int c) {
                              int k = main.rng.next() % cfg.K;
                              if (!cfg.background) {
                                main.counts.add(a, b, c, k, +1);
                                labels[t++] = static_cast<Label>(k);
                                return;
                              }
                              // Each word of a term in topics 1.. starts
                              // from the background with probability 1/2:
                              // from none, the share would start at 0 and
                              // no word would ever be drawn from it.
                              const Term term{a, b, c};
                              const int m = k == 0 ? 0 : static_cast<int>(main.mix.below(c >= 0 ? 8 : 4));
                              add_switched(main.counts, term, k, m, +1);
                              labels[t++] = static_cast<Label>(switched_label(k, m, cfg.K));
                            });
    main.refresh_factors();
  }

  template <class Label>
  void sweep(Label* labels) {
    share_counts();
    sync.begin_sweep(main.counts);
    const MhTables* t = cfg.sampler == Sampler::mh ? build_tables() : nullptr;
    const BackgroundRun run{background ? background->data() : nullptr, cfg.W, beta, cfg.background_share};
    const BackgroundRun* bg = background ? &run : nullptr;
    if (cfg.threads <= 1 && t && !cfg.mh_snapshot) {
      // The same draws as a sweep on `main` itself, whose counts a view
      // gives as they would then be, without a copy of them for the tables.
      if (!solo)
        solo.reset(new SweepWorker(cfg, beta, N, cfg.seed, main.counts, DeltaCounts::copies(cfg.K, cfg.W)));
      SweepWorker& w = *solo;
      w.counts.reset();
      w.counts.n2 = main.counts.n2;
      w.counts.n3 = main.counts.n3;
      w.refresh_factors();
      w.rng = main.rng;
      w.mix = main.mix;
      sweep_docs(corpus, cfg.window, 0, corpus.docs(), 0, labels, w, t, cfg.mh_steps, stop, bg);
      main.rng = w.rng;
      main.mix = w.mix;
      merge_changes({&w}, nullptr);
    } else if (cfg.threads <= 1) {
      sweep_docs(corpus, cfg.window, 0, corpus.docs(), 0, labels, main, t, cfg.mh_steps, stop, bg);
    } else {
      prepare_workers();
      pool->run([this, labels, t, bg](int i) {
        SweepWorker& w = *workers[i];
        w.counts.reset();
        w.counts.n2 = main.counts.n2;
        w.counts.n3 = main.counts.n3;
        w.refresh_factors();
        sweep_docs(corpus, cfg.window, split[i], split[i + 1], doc_term_start[split[i]], labels, w, t,
                   cfg.mh_steps, stop, bg);
      });
      merge_workers();
    }
    if (sync.end_sweep(main.counts)) main.refresh_factors();
    ++sweeps;
    learn_priors();
  }

  // The mh tables, from the counts the sweep starts with.
  const MhTables* build_tables() {
    if (!tables) tables.reset(new MhTables(cfg.K, cfg.W, cfg.alpha, beta));
    if (cfg.threads <= 1 && cfg.mh_snapshot) {
      if (!snapshot) snapshot.reset(new TopicCounts(main.counts));
      else *snapshot = main.counts;
      tables->build(snapshot->cnt.data(), snapshot->Kp, snapshot->n2.data(), snapshot->n3.data(), nullptr);
      return tables.get();
    }
    if (cfg.threads > 1) prepare_workers();
    tables->build(main.counts.cnt.data(), main.counts.Kp, main.counts.n2.data(), main.counts.n3.data(),
                  pool.get());
    return tables.get();
  }

  // Workers keep their generators across sweeps, so releasing them keeps
  // the generator states and hands them to the next workers.
  void release_workers() {
    tables.reset();  // rebuilt from the counts by the next sweep anyway
    snapshot.reset();
    solo.reset();
    // No worker started since the generators were saved (or read): they
    // stay as they are.
    if (workers.empty()) return;
    saved_rngs.clear();
    saved_mix.clear();
    for (const auto& w : workers) {
      saved_rngs.push_back(w->rng);
      saved_mix.push_back(w->mix);
    }
    workers.clear();
    pool.reset();
  }

  void prepare_workers() {
    if (!workers.empty()) return;
    pool.reset(new ThreadPool(cfg.threads));
    workers.resize(cfg.threads);
    pool->run([this](int i) {
      workers[i].reset(new SweepWorker(cfg, beta, N, kernel::worker_seed(cfg.seed, i), main.counts,
                                       DeltaCounts::copies(cfg.K, cfg.W)));
      workers[i]->mix = MixRandom(mix_seed(cfg.seed, i));
      if (!saved_rngs.empty()) workers[i]->rng = saved_rngs[i];
      if (!saved_mix.empty()) workers[i]->mix = saved_mix[i];
    });
    // Contiguous document ranges holding about the same number of terms.
    split.assign(1, 0);
    size_t d = 0;
    for (int i = 1; i < cfg.threads; ++i) {
      uint64_t goal = N * i / cfg.threads;
      while (d < corpus.docs() && doc_term_start[d + 1] <= goal) ++d;
      split.push_back(d);
    }
    split.push_back(corpus.docs());
  }

  // The counts after a parallel sweep: the snapshot plus every worker's
  // changes (integers: the order of the additions does not matter).
  void merge_workers() {
    std::vector<const SweepWorker*> all;
    for (const auto& w : workers) all.push_back(w.get());
    merge_changes(all, pool.get());
  }

  // `main`'s counts plus the changes of `ws`, views of them; with `threads`
  // its threads share the words.
  void merge_changes(const std::vector<const SweepWorker*>& ws, ThreadPool* threads) {
    merge_vector(main.counts.n2, ws, &DeltaCounts::n2);
    merge_vector(main.counts.n3, ws, &DeltaCounts::n3);
    const int parts = threads ? threads->size() : 1;
    auto merge_share = [this, parts, &ws](int p) {
      const int lo = kernel::share_begin(cfg.W, p, parts), hi = kernel::share_begin(cfg.W, p + 1, parts);
      const int Kp = main.counts.Kp;
      std::vector<int> changes(Kp);
      for (int v = lo; v < hi; ++v) {
        bool changed = false;
        for (const SweepWorker* w : ws) changed |= w->counts.add_changes(v, changes.data());
        if (!changed) continue;
        int* row = main.counts.row(v);
        for (int k = 0; k < Kp; ++k) {
          row[k] += changes[k];
          changes[k] = 0;
        }
      }
    };
    if (threads) threads->run(merge_share);
    else merge_share(0);
    main.refresh_factors();
  }

  static void merge_vector(std::vector<int>& g, const std::vector<const SweepWorker*>& ws,
                           std::vector<int> DeltaCounts::*field) {
    for (size_t k = 0; k < g.size(); ++k) {
      int sum = g[k];
      for (const SweepWorker* w : ws) sum += (w->counts.*field)[k] - g[k];
      g[k] = sum;
    }
  }
};

Trainer::Trainer(const Corpus& corpus, const TrainConfig& cfg) {
  if (cfg.K < 1 || cfg.W < 1 || !(cfg.alpha > 0) || !(cfg.beta > 0) || cfg.window < 2 || cfg.threads < 1 ||
      (cfg.sampler == Sampler::mh && cfg.mh_steps < 1) || cfg.optimize_every < 0 ||
      cfg.optimize_burn_in < 0 ||
      (cfg.background && (cfg.K < 2 || !(cfg.background_share > 0) || !(cfg.background_share < 1))))
    throw std::invalid_argument("invalid training configuration");
  if (corpus.max_id() >= cfg.W) throw std::invalid_argument("word id outside the vocabulary");
  impl_.reset(new Impl(corpus, cfg));
}

Trainer::~Trainer() = default;

double Trainer::memory_needed(const TrainConfig& cfg, uint64_t terms, uint64_t docs, bool likelihood,
                              bool distributed) {
  const double table = TopicCounts::table_bytes(cfg.K, cfg.W);
  const double tables = 1.0 + (distributed ? 1.0 : 0.0);
  // Parallel sweeps: each thread's view, which holds what its share of the
  // terms changed.
  double views = 0;
  if (cfg.threads > 1 && DeltaCounts::copies(cfg.K, cfg.W)) views = cfg.threads * table;
  else if (cfg.threads > 1)
    views = cfg.threads * (DeltaCounts::fixed_bytes(cfg.K, cfg.W) +
                           DeltaCounts::expected_bytes(cfg.K, cfg.W, terms / cfg.threads + 1));
  const double label = TopicLabels::bytes_for(cfg.background ? kSwitchMasks * cfg.K : cfg.K);
  const double model = static_cast<double>(cfg.K) * cfg.W * sizeof(double);
  // mh: the alias tables, and with one thread the snapshot of the counts
  // or the view of the sweep's changes.
  double mh = 0;
  if (cfg.sampler == Sampler::mh) {
    mh = MhTables::max_bytes(cfg.K, cfg.W);
    if (cfg.threads <= 1 && cfg.mh_snapshot) mh += table;
    else if (cfg.threads <= 1)
      mh += DeltaCounts::fixed_bytes(cfg.K, cfg.W) + DeltaCounts::expected_bytes(cfg.K, cfg.W, terms);
  }
  return mh + tables * table + views + static_cast<double>(terms) * label +
         static_cast<double>(docs + 1) * sizeof(uint64_t) + model * (likelihood ? 2 : 1);
}

void Trainer::set_count_exchange(CountExchange* exchange) {
  impl_->sync.attach(exchange);
  impl_->background_shared = !exchange || !impl_->cfg.background;
}

void Trainer::initialize() {
  impl_->labels.with_array([this](auto* labels) { impl_->init_labels(labels); });
  impl_->sync.counts_are_local();
}

void Trainer::write_state(std::ostream& out) const { impl_->checkpoint().write(out, impl_->labels); }

base::Status Trainer::read_state(const std::function<size_t(char*, size_t)>& read) {
  Impl& m = *impl_;
  Checkpoint c = m.checkpoint();
  const base::Status st = c.read(read, m.labels);
  if (!st.is_ok()) return st;
  const base::Status counted = m.restore(c.generators, c.mix);
  if (!counted.is_ok()) return counted;
  m.sweeps = c.sweeps;
  if (c.learned_beta != m.beta) m.set_beta(c.learned_beta);
  m.sync.counts_are_local();
  return st;
}

void Trainer::sweep() {
  impl_->labels.with_array([this](auto* labels) { impl_->sweep(labels); });
}

void Trainer::set_stop_flag(const std::atomic<bool>* stop) { impl_->stop = stop; }

void Trainer::release_threads() { impl_->release_workers(); }

uint64_t Trainer::terms() const { return impl_->N; }

uint64_t Trainer::state_bytes() const { return impl_->checkpoint().bytes(impl_->labels); }

uint64_t Trainer::corpus_terms(const Corpus& corpus, int window) {
  uint64_t n = 0;
  for (size_t d = 0; d < corpus.docs(); ++d)
    n += kernel::count_terms(static_cast<int>(corpus.doc_size(d)), window);
  return n;
}

CountModel Trainer::count_model() const {
  const TrainConfig& c = impl_->cfg;
  // A view of the trainer's own table, not a copy: no owner to keep.
  return CountModel(
      std::shared_ptr<const TopicCounts>(std::shared_ptr<const TopicCounts>(), &impl_->main.counts), c.K,
      c.W, c.alpha, impl_->beta, impl_->background, impl_->background ? c.background_share : 0.0);
}

double Trainer::beta() const { return impl_->beta; }

uint64_t Trainer::sweeps_done() const { return impl_->sweeps; }

TopicModel Trainer::estimate() const { return count_model().dense(); }

double Trainer::log_likelihood_per_term() const {
  impl_->share_counts();
  // From the counts, with p(z) and the denominators as estimate() has
  // them: the same values without a K x W table of doubles.
  // A background topic's row is no function of the counts: then from
  // the dense estimate.
  const CountModel model = count_model();
  const TopicCounts& counts = model.counts();
  eval::TermLikelihood::CountRows rows{counts.cnt.data(), counts.Kp, std::vector<double>(model.K()),
                                       model.beta()};
  for (int k = 0; k < model.K(); ++k) rows.denom[k] = model.denominator(k);
  kernel::TopicModel mixed;
  if (model.background()) {
    mixed = model.dense();
    CountModel::mix_background(mixed, model.background_share());
  }
  const eval::TermLikelihood likelihood = model.background()
                                              ? eval::TermLikelihood(std::move(mixed), impl_->cfg.window)
                                              : eval::TermLikelihood(model.pz(), std::move(rows),
                                                                     impl_->cfg.window);
  const Corpus& corpus = impl_->corpus;
  // Contiguous shares of the documents, summed in share order.
  const int parts = std::max(1, impl_->cfg.threads);
  std::vector<eval::TermLikelihood::Sum> sums(parts);
  ThreadPool threads(parts);
  threads.run([&](int i) {
    const size_t n = static_cast<size_t>(parts), share = static_cast<size_t>(i);
    const size_t end = kernel::share_begin(corpus.docs(), share + 1, n);
    for (size_t d = kernel::share_begin(corpus.docs(), share, n); d < end; ++d)
      likelihood.add_doc(corpus.doc_begin(d), corpus.doc_size(d), sums[i]);
  });
  double total = 0;
  for (const auto& s : sums) total += s.log_sum;
  // With a count exchange: of all shares' terms.
  total = impl_->sync.sum_in_order(total);
  const uint64_t terms = impl_->sync.total_terms();
  return terms ? total / static_cast<double>(terms) : 0.0;
}

}  // namespace engine
