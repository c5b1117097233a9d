#include "engine/trainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "src/model.h"
#include "src/sampler.h"
#include "synth/planted_corpus.h"
#include "tests/test_support.h"

using testing_support::read_file;
using testing_support::read_state_from;
using testing_support::recovered_topics;
using testing_support::same_text;
using testing_support::TempDir;
using testing_support::to_corpus;
using testing_support::write_file;

namespace {

kernel::Corpus small_planted(int docs, int max_len) {
  synth::PlantedConfig pc;
  pc.docs = docs;
  pc.vocab = 300;
  pc.max_len = max_len;
  return to_corpus(synth::make_planted(pc));
}

struct Files {
  std::string pz, pw_z;
};

// The model files that the btm estimation writes for this corpus and seed.
Files library_estimation(const std::string& corpus_text, const engine::TrainConfig& cfg, int n_iter) {
  TempDir dir;
  write_file(dir / "corpus", corpus_text);
  Sampler::fix_init_seed(cfg.seed);
  Model model(cfg.K, cfg.W, cfg.alpha, cfg.beta, n_iter, 100000, false);
  testing::internal::CaptureStdout();
  model.run(dir / "corpus", dir.path() + "/");
  testing::internal::GetCapturedStdout();
  Sampler::clear_init_seed();
  std::string stem = dir.path() + "/k" + std::to_string(cfg.K) + ".";
  return {read_file(stem + "pz"), read_file(stem + "pw_z")};
}

Files engine_estimation(const kernel::Corpus& corpus, const engine::TrainConfig& cfg, int n_iter) {
  engine::Trainer trainer(corpus, cfg);
  trainer.initialize();
  for (int i = 0; i < n_iter; ++i) trainer.sweep();
  kernel::TopicModel m = trainer.estimate();
  return {kernel::pz_text(m), kernel::pw_z_text(m)};
}

struct ExactCase {
  const char* name;
  int K, W;
  double alpha, beta;
  int n_iter;
  uint32_t seed;
  friend void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.name; }
};

class TrainerExact : public testing::TestWithParam<ExactCase> {};

TEST_P(TrainerExact, OneThreadWritesTheLibraryEstimationsFilesByteForByte) {
  const ExactCase& c = GetParam();
  synth::PlantedConfig pc;
  pc.docs = 300;
  pc.vocab = std::min(c.W, 400);
  pc.topics = 4;
  pc.noise = 0.1;
  pc.seed = c.seed;
  synth::PlantedCorpus planted = synth::make_planted(pc);
  engine::TrainConfig cfg;
  cfg.K = c.K;
  cfg.W = c.W;
  cfg.alpha = c.alpha;
  cfg.beta = c.beta;
  cfg.seed = c.seed;
  Files lib = library_estimation(synth::to_text(planted), cfg, c.n_iter);
  Files eng = engine_estimation(to_corpus(planted), cfg, c.n_iter);
  EXPECT_EQ(lib.pz, eng.pz);
  EXPECT_TRUE(same_text(lib.pw_z, eng.pw_z));
}

INSTANTIATE_TEST_SUITE_P(Configs, TrainerExact,
                         testing::Values(ExactCase{"btm_config", 50, 10195, 5, 0.1, 5, 1234},
                                         ExactCase{"odd_K", 7, 400, 0.5, 0.01, 20, 99},
                                         ExactCase{"one_topic", 1, 400, 5, 0.1, 3, 7},
                                         ExactCase{"no_sweep", 6, 400, 1, 0.1, 0, 5},
                                         ExactCase{"16_bit_labels", 300, 400, 1, 0.1, 2, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

struct Trained {
  kernel::TopicModel model;
  double loglik;
};

engine::TrainConfig planted_config(int threads) {
  engine::TrainConfig cfg;
  cfg.K = 6;
  cfg.W = 300;
  cfg.alpha = 1;
  cfg.beta = 0.05;
  cfg.seed = 2024;
  cfg.threads = threads;
  return cfg;
}

Trained train(const kernel::Corpus& corpus, const engine::TrainConfig& cfg, int sweeps) {
  engine::Trainer t(corpus, cfg);
  t.initialize();
  for (int i = 0; i < sweeps; ++i) t.sweep();
  return {t.estimate(), t.log_likelihood_per_term()};
}

Trained train(const kernel::Corpus& corpus, int threads, int sweeps) {
  return train(corpus, planted_config(threads), sweeps);
}

// 700 short documents from 6 planted topics, for the recovery tests.
synth::PlantedCorpus recovery_corpus() {
  synth::PlantedConfig pc;
  pc.docs = 700;
  pc.vocab = 300;
  pc.topics = 6;
  pc.min_len = 3;
  pc.max_len = 12;
  pc.noise = 0.05;
  pc.seed = 11;
  return synth::make_planted(pc);
}

TEST(TrainerParallel, TwoThreadsRecoverThePlantedTopicsAndMatchTheLikelihood) {
  synth::PlantedCorpus planted = recovery_corpus();
  kernel::Corpus corpus = to_corpus(planted);
  Trained seq = train(corpus, 1, 60), par = train(corpus, 2, 60);
  EXPECT_EQ(recovered_topics(planted, seq.model), 6);
  EXPECT_EQ(recovered_topics(planted, par.model), 6);
  EXPECT_NEAR(par.loglik, seq.loglik, 0.01 * std::abs(seq.loglik)) << "sequential " << seq.loglik;
  // Before training the topics are random: nothing is recovered, and the
  // likelihood is clearly lower.
  Trained none = train(corpus, 2, 0);
  EXPECT_LT(recovered_topics(planted, none.model), 2);
  EXPECT_LT(none.loglik, seq.loglik - 0.05 * std::abs(seq.loglik));
}

TEST(TrainerParallel, ASeedAndAThreadCountRepeatARunExactly) {
  kernel::Corpus corpus = small_planted(300, 12);
  Trained a = train(corpus, 3, 5), b = train(corpus, 3, 5), c = train(corpus, 2, 5);
  EXPECT_TRUE(a.model.pw_z == b.model.pw_z);
  EXPECT_FALSE(a.model.pw_z == c.model.pw_z);
  // Releasing the threads between sweeps changes nothing.
  engine::Trainer t(corpus, planted_config(3));
  t.initialize();
  for (int i = 0; i < 5; ++i) {
    t.sweep();
    t.release_threads();
  }
  EXPECT_TRUE(t.estimate().pw_z == a.model.pw_z);
}

// A state that is cut, damaged or of another run is refused with the reason.
TEST(TrainerState, AStateThatDoesNotFitIsRefused) {
  kernel::Corpus corpus = small_planted(50, 8);
  engine::TrainConfig cfg = planted_config(2);
  engine::Trainer t(corpus, cfg);
  t.initialize();
  t.sweep();
  std::ostringstream out;
  t.write_state(out);
  const std::string good = out.str();
  std::string bad_label = good;
  bad_label.back() = static_cast<char>(100);  // topic 100 of 6
  engine::TrainConfig other_beta = cfg;
  other_beta.beta = 0.2;
  engine::TrainConfig other_threads = cfg;
  other_threads.threads = 3;
  struct Case {
    std::string bytes;
    engine::TrainConfig cfg;
    std::string error;
  } cases[] = {
      {good.substr(0, good.size() - 1), cfg, "the sampler state is cut short"},
      {good + "x", cfg, "the sampler state has bytes after its end"},
      {"BTMSTATX" + good.substr(8), cfg, "not a sampler state"},
      {bad_label, cfg,
       "the sampler state is damaged: term " + std::to_string(t.terms() - 1) + " has the topic 100"},
      {good, other_beta, "the sampler state belongs to another run: its beta differs from this run's"},
      {good, other_threads, "the sampler state belongs to another run: its threads differ from this run's"},
  };
  for (const Case& c : cases) {
    engine::Trainer r(corpus, c.cfg);
    const base::Status st = read_state_from(r, c.bytes);
    EXPECT_EQ(st.kind(), base::Status::Kind::data) << c.error;
    EXPECT_EQ(st.message(), c.error);
  }
}

}  // namespace

namespace {

engine::TrainConfig mh_config(int threads) {
  engine::TrainConfig cfg = planted_config(threads);
  cfg.sampler = engine::Sampler::mh;
  return cfg;
}

Trained train_mh(const kernel::Corpus& corpus, int threads, int sweeps) {
  return train(corpus, mh_config(threads), sweeps);
}

// The mh sampler finds the planted topics as the exact one does, on one
// thread and on three, and reaches about the same likelihood. Either
// sampler now and then settles with two planted topics in one learned topic
// (a local mode that depends on the seed), so the two are compared over
// six seeds: in all, mh misses at most two of the 36 planted topics more
// than exact, and its median likelihood is within 1% of exact's.
TEST(TrainerMh, RecoversThePlantedTopicsAsTheExactSamplerDoes) {
  synth::PlantedCorpus planted = recovery_corpus();
  kernel::Corpus corpus = to_corpus(planted);
  auto over_seeds = [&](engine::TrainConfig cfg, int& recovered) {
    std::vector<double> logliks;
    recovered = 0;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      cfg.seed = seed;
      const Trained t = train(corpus, cfg, 40);
      recovered += recovered_topics(planted, t.model);
      logliks.push_back(t.loglik);
    }
    std::sort(logliks.begin(), logliks.end());
    return (logliks[2] + logliks[3]) / 2;
  };
  int exact_recovered = 0;
  const double exact_loglik = over_seeds(planted_config(1), exact_recovered);
  ASSERT_GE(exact_recovered, 34);
  for (int threads : {1, 3}) {
    int recovered = 0;
    const double loglik = over_seeds(mh_config(threads), recovered);
    EXPECT_GE(recovered, exact_recovered - 2) << threads << " threads";
    EXPECT_NEAR(loglik, exact_loglik, 0.01 * std::abs(exact_loglik)) << threads << " threads";
  }
}

TEST(TrainerMh, ASeedAndAThreadCountRepeatARunExactly) {
  kernel::Corpus corpus = small_planted(300, 12);
  for (int threads : {1, 3}) {
    Trained a = train_mh(corpus, threads, 5), b = train_mh(corpus, threads, 5);
    EXPECT_TRUE(a.model.pw_z == b.model.pw_z) << threads << " threads";
    EXPECT_FALSE(a.model.pw_z == train(corpus, threads, 5).model.pw_z) << "the exact sampler's run";
  }
  EXPECT_FALSE(train_mh(corpus, 3, 5).model.pw_z == train_mh(corpus, 2, 5).model.pw_z);
  // Releasing the threads (and the tables) between sweeps changes nothing.
  engine::Trainer t(corpus, mh_config(3));
  t.initialize();
  for (int i = 0; i < 5; ++i) {
    t.sweep();
    t.release_threads();
  }
  EXPECT_TRUE(t.estimate().pw_z == train_mh(corpus, 3, 5).model.pw_z);
}

// On one thread the mh sampler's two layouts (a snapshot of the counts for
// its tables, or a view of the sweep's changes) draw the same topics: the
// same model and state, sweep after sweep, with 300 topics (the view holds
// sparse tables, nibbles, bytes and rows) and with 6 (a whole copy), and a
// state saved by one continues exactly under the other.
TEST(TrainerMh, BothOneThreadLayoutsGiveTheSameRun) {
  kernel::Corpus corpus = small_planted(300, 12);
  for (int K : {6, 300}) {
    engine::TrainConfig snap = mh_config(1), view = mh_config(1);
    snap.K = view.K = K;
    view.mh_snapshot = false;
    engine::Trainer a(corpus, snap), b(corpus, view);
    a.initialize();
    b.initialize();
    for (int i = 0; i < 4; ++i) {
      a.sweep();
      b.sweep();
      ASSERT_EQ(testing_support::state_of(a), testing_support::state_of(b)) << "K " << K << ", sweep " << i;
    }
    EXPECT_TRUE(a.estimate().pw_z == b.estimate().pw_z) << K;
    engine::Trainer c(corpus, view);
    ASSERT_TRUE(read_state_from(c, testing_support::state_of(a)).is_ok());
    a.sweep();
    c.sweep();
    EXPECT_EQ(testing_support::state_of(a), testing_support::state_of(c)) << K;
  }
}

// A run stopped after some sweeps, its state written and read by a fresh
// trainer, continues exactly: the same model as a run never stopped. Each
// thread count has its own generators; 300 topics take two-byte labels; the
// mh sampler's generators are in the state too, and its tables are rebuilt
// from the counts.
TEST(TrainerState, AStateReadBackContinuesTheRunExactly) {
  kernel::Corpus corpus = small_planted(200, 12);
  for (bool mh : {false, true})
    for (int threads : {1, 3}) {
      for (int K : {6, 300}) {
        engine::TrainConfig cfg = mh ? mh_config(threads) : planted_config(threads);
        cfg.K = K;
        engine::Trainer whole(corpus, cfg);
        whole.initialize();
        engine::Trainer first(corpus, cfg);
        first.initialize();
        std::ostringstream saved;
        for (int i = 0; i < 6; ++i) {
          whole.sweep();
          if (i < 2) first.sweep();
          if (i == 1) first.write_state(saved);
        }
        // The size a process's section of a shared state file is read by.
        EXPECT_EQ(first.state_bytes(), saved.str().size())
            << (mh ? "mh, " : "exact, ") << threads << " threads, K " << K;
        engine::Trainer resumed(corpus, cfg);
        const base::Status st = read_state_from(resumed, saved.str());
        ASSERT_TRUE(st.is_ok()) << st.message();
        for (int i = 2; i < 6; ++i) resumed.sweep();
        EXPECT_TRUE(resumed.estimate().pw_z == whole.estimate().pw_z)
            << (mh ? "mh, " : "exact, ") << threads << " threads, K " << K;
        EXPECT_TRUE(resumed.estimate().pz == whole.estimate().pz);
      }
    }
}

// A state of one sampler is refused by a run of the other, and an mh state
// by a run of other steps per term.
TEST(TrainerMh, AStateOfAnotherSamplerIsRefused) {
  kernel::Corpus corpus = small_planted(50, 8);
  engine::TrainConfig exact = planted_config(2), mh = mh_config(2), other_steps = mh_config(2);
  other_steps.mh_steps = mh.mh_steps + 2;
  auto state_of = [&](const engine::TrainConfig& cfg) {
    engine::Trainer t(corpus, cfg);
    t.initialize();
    t.sweep();
    std::ostringstream out;
    t.write_state(out);
    return out.str();
  };
  struct Case {
    engine::TrainConfig written, read;
    std::string error;
  } cases[] = {
      {exact, mh, "the sampler state belongs to another run: its sampler differs from this run's"},
      {mh, exact, "the sampler state belongs to another run: its sampler differs from this run's"},
      {mh, other_steps, "the sampler state belongs to another run: its mh steps differ from this run's"},
  };
  for (const Case& c : cases) {
    engine::Trainer r(corpus, c.read);
    const base::Status st = read_state_from(r, state_of(c.written));
    EXPECT_EQ(st.kind(), base::Status::Kind::data) << c.error;
    EXPECT_EQ(st.message(), c.error);
  }
}

}  // namespace
