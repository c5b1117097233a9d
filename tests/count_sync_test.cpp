// The count sync of trainers that each hold a share of the documents
// (engine/count_sync.h), without MPI: R trainers on R threads of this
// process, joined by an in-process CountExchange. They are driven as
// btm-cli train drives its ranks under mpirun (cli/cmd_train.cpp,
// cli/mpi_cluster.cpp): rank r trains the r-th contiguous share of the
// documents, seeded with the run's seed on rank 0 and worker_seed(seed, -r)
// on the others, and every rank calls the same methods in the same order.
#include "engine/count_sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/trainer.h"
#include "kernel/crt_random.h"
#include "synth/planted_corpus.h"
#include "tests/test_support.h"

using testing_support::read_state_from;
using testing_support::state_of;

namespace {

// Where R participants meet in every call of the exchange: each posts what
// it hands over in its slot and waits until all have; the round's result
// is then read from all slots.
class Meeting {
 public:
  enum class Call { none, counts, real, whole };
  struct Slot {
    Call call = Call::none;
    const int* counts = nullptr;
    size_t n = 0;
    double real = 0;
    uint64_t whole = 0;
  };

  explicit Meeting(int parties) : parties_(parties), slots_(parties) {}

  int parties() const { return parties_; }
  Slot& slot(int i) { return slots_[i]; }

  // Returns once all participants have called it in this round.
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t round = round_;
    if (++arrived_ == parties_) {
      arrived_ = 0;
      ++round_;
      cv_.notify_all();
    } else {
      cv_.wait(lock, [&] { return round_ != round; });
    }
  }

 private:
  const int parties_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable cv_;
  int arrived_ = 0;
  uint64_t round_ = 0;
};

// Participant `index` of a meeting: every sum adds the values of all
// participants in participant order. Each call meets twice: once all have
// posted their values, and again once all have read them, so that no one
// overwrites its values (or its slot, in the next call) while another is
// still adding them.
class ThreadExchange : public engine::CountExchange {
 public:
  ThreadExchange(Meeting& meeting, int index) : meeting_(meeting), index_(index) {}

  void sum(int* values, size_t n) override {
    meeting_.slot(index_) = {Meeting::Call::counts, values, n, 0, 0};
    meeting_.wait();
    check_same_call(Meeting::Call::counts, n);
    sum_.assign(n, 0);
    for (int r = 0; r < meeting_.parties(); ++r) {
      const Meeting::Slot& s = meeting_.slot(r);
      for (size_t i = 0; i < std::min(n, s.n); ++i) sum_[i] += s.counts[i];
    }
    meeting_.wait();
    std::copy(sum_.begin(), sum_.end(), values);
    ++count_sums_;
  }

  double sum_in_order(double value) override {
    meeting_.slot(index_) = {Meeting::Call::real, nullptr, 0, value, 0};
    meeting_.wait();
    check_same_call(Meeting::Call::real, 0);
    double total = 0;
    for (int r = 0; r < meeting_.parties(); ++r) total += meeting_.slot(r).real;
    meeting_.wait();
    return total;
  }

  uint64_t sum(uint64_t value) override {
    meeting_.slot(index_) = {Meeting::Call::whole, nullptr, 0, 0, value};
    meeting_.wait();
    check_same_call(Meeting::Call::whole, 0);
    uint64_t total = 0;
    for (int r = 0; r < meeting_.parties(); ++r) total += meeting_.slot(r).whole;
    meeting_.wait();
    return total;
  }

  // The calls of sum(values, n) so far.
  long long count_sums() const { return count_sums_; }

 private:
  // Every participant must be in the same call, with as many values: the
  // trainers' calls out of step are a fault of the count sync.
  void check_same_call(Meeting::Call call, size_t n) {
    for (int r = 0; r < meeting_.parties(); ++r) {
      const Meeting::Slot& s = meeting_.slot(r);
      if (s.call != call || s.n != n)
        ADD_FAILURE() << "participant " << index_ << " and " << r << " are in different sums";
    }
  }

  Meeting& meeting_;
  const int index_;
  std::vector<int> sum_;
  long long count_sums_ = 0;
};

// What one rank (or a plain trainer) ends with.
struct Outcome {
  double first_loglik = 0;  // before the first sweep
  double loglik = 0;        // after the last
  kernel::TopicModel model;
  std::string state;
  uint64_t terms = 0;
  long long count_sums = 0;  // the exchange's sums of counts
};

// A run as btm-cli train makes it: the exchange set before the labels are
// initialized or read (from `state` when given), the likelihood, the
// sweeps, the threads released, then the likelihood and the files.
Outcome train(const kernel::Corpus& corpus, const engine::TrainConfig& cfg, int sweeps,
              ThreadExchange* exchange, const std::string& state = "") {
  Outcome o;
  engine::Trainer t(corpus, cfg);
  if (exchange) t.set_count_exchange(exchange);
  if (state.empty()) {
    t.initialize();
  } else {
    const base::Status st = read_state_from(t, state);
    // EXPECT, not ASSERT: a rank that left here would leave the others
    // waiting for it in their next sum.
    EXPECT_TRUE(st.is_ok()) << st.message();
  }
  o.first_loglik = t.log_likelihood_per_term();
  for (int i = 0; i < sweeps; ++i) t.sweep();
  t.release_threads();
  o.loglik = t.log_likelihood_per_term();
  o.model = t.estimate();
  o.state = state_of(t);
  o.terms = t.terms();
  if (exchange) o.count_sums = exchange->count_sums();
  return o;
}

// The seed of rank r's trainer in a run seeded with `seed`.
uint32_t rank_seed(uint32_t seed, int r) { return r == 0 ? seed : kernel::worker_seed(seed, -r); }

// The ranks of one run, each on its own thread with its share; `states`
// (one per rank) resumes a saved run.
std::vector<Outcome> train_ranks(const std::vector<kernel::Corpus>& shares, const engine::TrainConfig& cfg,
                                 int sweeps, const std::vector<std::string>& states = {}) {
  const int R = static_cast<int>(shares.size());
  Meeting meeting(R);
  std::vector<Outcome> out(R);
  std::vector<std::thread> ranks;
  for (int r = 0; r < R; ++r)
    ranks.emplace_back([&, r] {
      ThreadExchange exchange(meeting, r);
      engine::TrainConfig c = cfg;
      c.seed = rank_seed(cfg.seed, r);
      out[r] = train(shares[r], c, sweeps, &exchange, states.empty() ? "" : states[r]);
    });
  for (std::thread& t : ranks) t.join();
  return out;
}

// The documents of `planted` cut into R contiguous shares of about the same
// number of documents, in corpus order.
std::vector<kernel::Corpus> shares_of(const synth::PlantedCorpus& planted, int R) {
  std::vector<kernel::Corpus> shares(R);
  const size_t D = planted.docs.size();
  for (int r = 0; r < R; ++r)
    for (size_t d = D * r / R; d < D * (r + 1) / R; ++d) shares[r].add_doc(planted.docs[d]);
  return shares;
}

// 480 short documents of 6 planted topics.
synth::PlantedCorpus planted_corpus() {
  synth::PlantedConfig pc;
  pc.docs = 480;
  pc.vocab = 240;
  pc.topics = 6;
  pc.min_len = 3;
  pc.max_len = 10;
  pc.noise = 0.05;
  pc.seed = 11;
  return synth::make_planted(pc);
}

struct SyncCase {
  engine::Sampler sampler;
  int threads;  // per trainer
  friend void PrintTo(const SyncCase& c, std::ostream* os) {
    *os << engine::sampler_name(c.sampler) << ", " << c.threads << " threads";
  }
};

engine::TrainConfig config_of(const SyncCase& c) {
  engine::TrainConfig cfg;
  // Two topics more than planted: with exactly six, single chains of a few
  // seeds (one trainer or several) stay in a mode that merges two.
  cfg.K = 8;
  cfg.W = 240;
  cfg.alpha = 1;
  cfg.beta = 0.05;
  cfg.seed = 2024;
  cfg.threads = c.threads;
  cfg.sampler = c.sampler;
  return cfg;
}

class CountSyncTest : public testing::TestWithParam<SyncCase> {};

// One rank with the exchange is the plain run, bit for bit: its sums of one
// participant change no count, and the likelihood is the trainer's own.
TEST_P(CountSyncTest, OneRankIsThePlainRunByteForByte) {
  const engine::TrainConfig cfg = config_of(GetParam());
  const kernel::Corpus corpus = testing_support::to_corpus(planted_corpus());
  const Outcome plain = train(corpus, cfg, 5, nullptr);
  const std::vector<Outcome> one = train_ranks({corpus}, cfg, 5);
  EXPECT_EQ(one[0].state, plain.state);
  EXPECT_TRUE(one[0].model.pz == plain.model.pz);
  EXPECT_TRUE(one[0].model.pw_z == plain.model.pw_z);
  EXPECT_EQ(one[0].first_loglik, plain.first_loglik);
  EXPECT_EQ(one[0].loglik, plain.loglik);
  // The counts of initialize() once, then one sum after every sweep.
  EXPECT_EQ(one[0].count_sums, 1 + 5);
}

// Three ranks: after the sweeps every rank holds the same counts, and they
// are the counts of all ranks' labels together: a trainer of the whole
// corpus that reads all the labels (in corpus order) has the same model.
// The likelihood is that of all terms, the same on every rank. The run
// repeats exactly, and one resumed from the ranks' saved states continues
// exactly.
TEST_P(CountSyncTest, EveryShareHoldsTheCountsOfAllSharesLabels) {
  const engine::TrainConfig cfg = config_of(GetParam());
  const synth::PlantedCorpus planted = planted_corpus();
  const kernel::Corpus corpus = testing_support::to_corpus(planted);
  const std::vector<kernel::Corpus> shares = shares_of(planted, 3);
  const std::vector<Outcome> runs = train_ranks(shares, cfg, 6);

  for (size_t r = 1; r < runs.size(); ++r) {
    EXPECT_TRUE(runs[r].model.pz == runs[0].model.pz) << "rank " << r;
    EXPECT_TRUE(runs[r].model.pw_z == runs[0].model.pw_z) << "rank " << r;
    EXPECT_EQ(runs[r].loglik, runs[0].loglik) << "rank " << r;
    EXPECT_EQ(runs[r].first_loglik, runs[0].first_loglik) << "rank " << r;
  }

  // The whole corpus's state: the header of its own, then every rank's
  // labels (the end of each rank's state) one after another.
  engine::Trainer whole(corpus, cfg);
  whole.initialize();
  const int label_bytes = 1;  // K 8
  std::string state = state_of(whole);
  state.resize(state.size() - whole.terms() * label_bytes);
  uint64_t terms = 0;
  for (const Outcome& o : runs) {
    state += o.state.substr(o.state.size() - o.terms * label_bytes);
    terms += o.terms;
  }
  ASSERT_EQ(terms, whole.terms());
  const base::Status st = read_state_from(whole, state);
  ASSERT_TRUE(st.is_ok()) << st.message();
  const kernel::TopicModel recounted = whole.estimate();
  EXPECT_TRUE(recounted.pz == runs[0].model.pz);
  EXPECT_TRUE(recounted.pw_z == runs[0].model.pw_z);
  // Of the same terms, summed in another order.
  EXPECT_NEAR(whole.log_likelihood_per_term(), runs[0].loglik, 1e-12 * std::abs(runs[0].loglik));
  // And the sweeps moved the chain: from random labels to likelier ones.
  EXPECT_LT(runs[0].first_loglik, runs[0].loglik);

  const std::vector<Outcome> again = train_ranks(shares, cfg, 6);
  for (size_t r = 0; r < runs.size(); ++r) {
    EXPECT_EQ(again[r].state, runs[r].state) << "rank " << r;
    EXPECT_TRUE(again[r].model.pw_z == runs[r].model.pw_z) << "rank " << r;
  }

  std::vector<std::string> saved;
  for (const Outcome& o : train_ranks(shares, cfg, 2)) saved.push_back(o.state);
  const std::vector<Outcome> resumed = train_ranks(shares, cfg, 4, saved);
  for (size_t r = 0; r < runs.size(); ++r) {
    EXPECT_EQ(resumed[r].state, runs[r].state) << "rank " << r;
    EXPECT_TRUE(resumed[r].model.pw_z == runs[r].model.pw_z) << "rank " << r;
  }
}

// The state_bytes() of every rank is what it writes: the ranks' sections
// of one state file are read by it.
TEST_P(CountSyncTest, EveryRanksStateBytesIsWhatItWrites) {
  const engine::TrainConfig cfg = config_of(GetParam());
  const std::vector<kernel::Corpus> shares = shares_of(planted_corpus(), 3);
  Meeting meeting(3);
  std::vector<uint64_t> sizes(3), written(3);
  std::vector<std::thread> ranks;
  for (int r = 0; r < 3; ++r)
    ranks.emplace_back([&, r] {
      ThreadExchange exchange(meeting, r);
      engine::TrainConfig c = cfg;
      c.seed = rank_seed(cfg.seed, r);
      engine::Trainer t(shares[r], c);
      t.set_count_exchange(&exchange);
      t.initialize();
      t.sweep();
      sizes[r] = t.state_bytes();
      written[r] = state_of(t).size();
    });
  for (std::thread& t : ranks) t.join();
  EXPECT_EQ(sizes, written);
}

// Three ranks find the planted topics as one trainer of the whole corpus
// does. Either now and then settles with two planted topics in one learned
// topic (a local mode that depends on the seed), so the two are compared
// over five seeds: in all, the ranks miss at most two of the 30 planted
// topics more than the one trainer, and their median likelihood is within
// 1% of its.
TEST_P(CountSyncTest, SharesRecoverThePlantedTopicsAsOneTrainerDoes) {
  engine::TrainConfig cfg = config_of(GetParam());
  const synth::PlantedCorpus planted = planted_corpus();
  const kernel::Corpus corpus = testing_support::to_corpus(planted);
  const std::vector<kernel::Corpus> shares = shares_of(planted, 3);
  int one_recovered = 0, ranks_recovered = 0;
  std::vector<double> one_logliks, ranks_logliks;
  for (uint32_t seed = 1; seed <= 5; ++seed) {
    cfg.seed = seed;
    const Outcome one = train(corpus, cfg, 30, nullptr);
    const Outcome ranks = train_ranks(shares, cfg, 30)[0];
    one_recovered += testing_support::recovered_topics(planted, one.model);
    ranks_recovered += testing_support::recovered_topics(planted, ranks.model);
    one_logliks.push_back(one.loglik);
    ranks_logliks.push_back(ranks.loglik);
  }
  std::sort(one_logliks.begin(), one_logliks.end());
  std::sort(ranks_logliks.begin(), ranks_logliks.end());
  ASSERT_GE(one_recovered, 28);
  EXPECT_GE(ranks_recovered, one_recovered - 2);
  EXPECT_NEAR(ranks_logliks[2], one_logliks[2], 0.01 * std::abs(one_logliks[2]));
}

// Ranks that learn beta and keep a background topic: every rank refits
// beta from the counts of all shares and takes the background from the
// tokens of all shares, so all hold the same model, which has the whole
// corpus's word frequencies as topic 0 and a beta moved from the one
// given; a run resumed from the ranks' states continues exactly.
TEST(CountSyncPriors, EveryShareLearnsTheSameBetaAndBackground) {
  const synth::PlantedCorpus planted = planted_corpus();
  const std::vector<kernel::Corpus> shares = shares_of(planted, 3);
  engine::TrainConfig whole_cfg = config_of({engine::Sampler::exact, 1});
  whole_cfg.background = true;
  const kernel::Corpus corpus = testing_support::to_corpus(planted);  // the trainer keeps a reference
  engine::Trainer whole(corpus, whole_cfg);
  whole.initialize();
  const kernel::TopicModel whole_model = whole.estimate();
  for (const SyncCase& c : {SyncCase{engine::Sampler::exact, 1}, SyncCase{engine::Sampler::exact, 3},
                            SyncCase{engine::Sampler::mh, 3}}) {
    engine::TrainConfig cfg = config_of(c);
    cfg.optimize_every = 2;
    cfg.optimize_burn_in = 2;
    cfg.background = true;
    const std::vector<Outcome> runs = train_ranks(shares, cfg, 6);
    for (size_t r = 1; r < runs.size(); ++r) {
      EXPECT_TRUE(runs[r].model.pz == runs[0].model.pz) << "rank " << r;
      EXPECT_TRUE(runs[r].model.pw_z == runs[0].model.pw_z) << "rank " << r;
      EXPECT_EQ(runs[r].loglik, runs[0].loglik) << "rank " << r;
    }
    for (int w = 0; w < cfg.W; ++w) ASSERT_EQ(runs[0].model.pw(0, w), whole_model.pw(0, w)) << "word " << w;
    // The sampled topics' rows follow from a beta other than 0.05.
    const kernel::TopicModel plain = train_ranks(shares, config_of(c), 6)[0].model;
    EXPECT_FALSE(std::equal(plain.pw_z.begin() + cfg.W, plain.pw_z.end(),
                            runs[0].model.pw_z.begin() + cfg.W));
    std::vector<std::string> saved;
    for (const Outcome& o : train_ranks(shares, cfg, 3)) saved.push_back(o.state);
    const std::vector<Outcome> resumed = train_ranks(shares, cfg, 3, saved);
    for (size_t r = 0; r < runs.size(); ++r) {
      EXPECT_EQ(resumed[r].state, runs[r].state) << "rank " << r;
      EXPECT_TRUE(resumed[r].model.pw_z == runs[r].model.pw_z) << "rank " << r;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Samplers, CountSyncTest,
    testing::Values(SyncCase{engine::Sampler::exact, 1}, SyncCase{engine::Sampler::exact, 3},
                    SyncCase{engine::Sampler::mh, 1}, SyncCase{engine::Sampler::mh, 3}),
    [](const auto& info) {
      return std::string(engine::sampler_name(info.param.sampler)) + "_" +
             std::to_string(info.param.threads) + "_threads";
    });

}  // namespace
