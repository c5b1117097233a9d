#include "trainer.h"

#include <gtest/gtest.h>

#include "model.h"
#include "planted_corpus.h"
#include "sampler.h"
#include "test_support.h"

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

engine::Corpus to_corpus(const synth::PlantedCorpus& p) {
  engine::Corpus c;
  for (const auto& d : p.docs) c.add_doc(d);
  return c;
}

struct Files {
  std::string pz, pw_z;
};

// The model files that the btm estimation writes for this corpus and seed.
Files library_estimation(const std::string& corpus_text, const engine::TrainConfig& cfg,
                         int n_iter) {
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

Files engine_estimation(const engine::Corpus& corpus, const engine::TrainConfig& cfg,
                        int n_iter) {
  engine::Trainer trainer(corpus, cfg);
  trainer.initialize();
  for (int i = 0; i < n_iter; ++i) trainer.sweep();
  engine::TopicModel m = trainer.estimate();
  return {engine::pz_text(m), engine::pw_z_text(m)};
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
  EXPECT_TRUE(lib.pw_z == eng.pw_z);
}

INSTANTIATE_TEST_SUITE_P(Configs, TrainerExact,
                         testing::Values(ExactCase{"btm_config", 50, 10195, 5, 0.1, 5, 1234},
                                         ExactCase{"odd_K", 7, 400, 0.5, 0.01, 20, 99},
                                         ExactCase{"one_topic", 1, 400, 5, 0.1, 3, 7},
                                         ExactCase{"no_sweep", 6, 400, 1, 0.1, 0, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
