// The background topic (TrainConfig::background): topic 0's p(w|z) fixed
// to the corpus's word frequencies while the others are sampled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/trainer.h"
#include "synth/dirichlet_corpus.h"

namespace {

kernel::Corpus corpus_of(const synth::DirichletCorpus& planted) {
  kernel::Corpus c;
  for (const auto& d : planted.docs) c.add_doc(d);
  return c;
}

// Total variation distance between W values at p and the distribution q.
double tv(const double* p, const std::vector<double>& q) {
  double s = 0;
  for (size_t w = 0; w < q.size(); ++w) s += std::fabs(p[w] - q[w]);
  return s / 2;
}

// 5000 documents of 3 to 10 words, each of one of 6 topics (beta 0.05 over
// 300 words), half of every document's words from a Zipf background.
synth::DirichletCorpus planted_corpus() {
  synth::DirichletConfig pc;
  pc.docs = 5000;
  pc.vocab = 300;
  pc.topics = 6;
  pc.beta = 0.05;
  pc.min_len = 3;
  pc.max_len = 10;
  pc.background_share = 0.5;
  pc.seed = 4;
  return synth::make_dirichlet(pc);
}

struct Fitted {
  kernel::TopicModel model;
  std::vector<int> n2, n3;
};

Fitted train(const kernel::Corpus& corpus, int K, bool background, engine::Sampler sampler, int sweeps) {
  engine::TrainConfig cfg;
  cfg.K = K;
  cfg.W = 300;
  cfg.alpha = 5;
  cfg.beta = 0.05;
  cfg.seed = 3;
  cfg.threads = 4;
  cfg.sampler = sampler;
  cfg.background = background;
  engine::Trainer t(corpus, cfg);
  t.initialize();
  for (int s = 0; s < sweeps; ++s) t.sweep();
  const engine::CountModel view = t.count_model();
  return {t.estimate(), view.counts().n2, view.counts().n3};
}

// The mean over the planted topics of the distance to the closest learned
// topic from `first` on.
double topic_distance(const synth::DirichletCorpus& planted, const kernel::TopicModel& m, int first) {
  double mean = 0;
  for (const auto& truth : planted.topic_words) {
    double best = 1;
    for (int k = first; k < m.K; ++k)
      best = std::min(best, tv(&m.pw_z[static_cast<size_t>(k) * m.W], truth));
    mean += best / static_cast<double>(planted.topic_words.size());
  }
  return mean;
}

class BackgroundTest : public testing::TestWithParam<engine::Sampler> {};

// Topic 0's row is the corpus's word frequencies smoothed by beta, whatever
// the sampler did; p(z) still counts its terms.
TEST_P(BackgroundTest, TopicZeroIsTheCorpusWordFrequencies) {
  const synth::DirichletCorpus planted = planted_corpus();
  const kernel::Corpus corpus = corpus_of(planted);
  const Fitted run = train(corpus, 7, true, GetParam(), 20);
  std::vector<double> tokens(300, 0.0);
  double total = 0;
  for (const auto& d : planted.docs)
    for (int w : d) {
      tokens[w] += 1;
      total += 1;
    }
  for (int w = 0; w < 300; ++w)
    EXPECT_EQ(run.model.pw(0, w), (tokens[w] + 0.05) / (total + 300 * 0.05)) << w;
  double terms = 0;
  for (int k = 0; k < 7; ++k) terms += run.n2[k] + run.n3[k];
  EXPECT_NEAR(run.model.pz[0], (run.n2[0] + run.n3[0] + 5.0) / (terms + 7 * 5.0), 1e-15);
  // Topic 0 holds terms: the sampler weighs it like the others.
  EXPECT_GT(run.n2[0] + run.n3[0], 0);
}

// On a corpus with a planted background mixed into every document, the
// background topic holds the planted background closer than any sampled
// topic of a run without one (measured: 0.37 against 0.44 total variation
// for exact), and the planted topics are found at least as well as with
// the 6 topics alone (measured: mean distance 0.449 against 0.453). The
// learned topics cannot come close to the planted ones: each holds its
// documents' share of background words (half), which a fixed background
// takes away only from terms made of background words alone.
TEST_P(BackgroundTest, BackgroundHoldsThePlantedBackgroundAndTheTopicsStay) {
  const synth::DirichletCorpus planted = planted_corpus();
  const kernel::Corpus corpus = corpus_of(planted);
  const Fitted with = train(corpus, 7, true, GetParam(), 150);
  const Fitted without = train(corpus, 6, false, GetParam(), 150);
  double closest_without = 1;
  for (int k = 0; k < 6; ++k)
    closest_without = std::min(closest_without,
                               tv(&without.model.pw_z[static_cast<size_t>(k) * 300], planted.background));
  const double background = tv(&with.model.pw_z[0], planted.background);
  EXPECT_LT(background, closest_without - 0.03);
  EXPECT_LT(topic_distance(planted, with.model, 1), topic_distance(planted, without.model, 0) + 0.01);
}

INSTANTIATE_TEST_SUITE_P(Samplers, BackgroundTest,
                         testing::Values(engine::Sampler::exact, engine::Sampler::mh),
                         [](const auto& info) { return std::string(engine::sampler_name(info.param)); });

}  // namespace
