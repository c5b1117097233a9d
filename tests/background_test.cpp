// The background topic (TrainConfig::background): topic 0's p(w|z) fixed
// to the corpus's word frequencies while the others are sampled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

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
  double share;
};

Fitted train(const kernel::Corpus& corpus, int K, bool background, int sweeps,
             engine::Sampler sampler = engine::Sampler::exact,
             double share = engine::kDefaultBackgroundShare) {
  engine::TrainConfig cfg;
  cfg.K = K;
  cfg.W = 300;
  cfg.alpha = 5;
  cfg.beta = 0.05;
  cfg.seed = 3;
  cfg.threads = 4;
  cfg.sampler = sampler;
  cfg.background = background;
  cfg.background_share = share;
  engine::Trainer t(corpus, cfg);
  t.initialize();
  for (int s = 0; s < sweeps; ++s) t.sweep();
  const engine::CountModel view = t.count_model();
  return {t.estimate(), view.counts().n2, view.counts().n3, view.background_share()};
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

// Topic 0's row is the corpus's word frequencies smoothed by beta, whatever
// the sampler did; p(z) still counts its terms.
TEST(Background, TopicZeroIsTheCorpusWordFrequencies) {
  const synth::DirichletCorpus planted = planted_corpus();
  const kernel::Corpus corpus = corpus_of(planted);
  const Fitted run = train(corpus, 7, true, 20);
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

// On a corpus whose every word comes from a planted background with
// probability 0.5, at that share: with the background taking its share of
// every term's words, the sampled topics come much closer to the planted
// ones than the 6 topics of a run without it, which each hold their
// documents' background words (measured: mean distance 0.32 against 0.45). The
// background words leave the topics: the planted background's 10 most
// probable words weigh less in them (measured: 0.203 against 0.242 of a
// topic's mass; the background is the corpus's frequencies, in which these
// words weigh half what they do in the planted background, so the topics
// keep part of them).
class BackgroundTest : public testing::TestWithParam<engine::Sampler> {};

TEST_P(BackgroundTest, TakesThePlantedBackgroundWordsAndFindsTheTopics) {
  const synth::DirichletCorpus planted = planted_corpus();
  const kernel::Corpus corpus = corpus_of(planted);
  const Fitted with = train(corpus, 7, true, 150, GetParam(), 0.5);
  const Fitted without = train(corpus, 6, false, 150, GetParam());
  EXPECT_EQ(with.share, 0.5);
  EXPECT_LT(topic_distance(planted, with.model, 1), topic_distance(planted, without.model, 0) - 0.08);
  // The mass of the background's 10 most probable words in the sampled topics.
  std::vector<int> generic(300);
  for (int w = 0; w < 300; ++w) generic[w] = w;
  std::sort(generic.begin(), generic.end(),
            [&](int a, int b) { return planted.background[a] > planted.background[b]; });
  generic.resize(10);
  auto generic_mass = [&](const kernel::TopicModel& m, int first) {
    double mass = 0;
    for (int k = first; k < m.K; ++k)
      for (int w : generic) mass += m.pw(k, w) / (m.K - first);
    return mass;
  };
  EXPECT_LT(generic_mass(with.model, 1), 0.9 * generic_mass(without.model, 0));
}

// Inference reads topic k >= 1 as share * topic 0 + (1 - share) * topic k,
// in both layouts alike; a share of 0 (a model whose background took
// whole terms only) leaves the rows as saved.
TEST(Background, InferenceMixesTheBackgroundIntoTheOtherTopics) {
  kernel::TopicModel m;
  m.K = 3;
  m.W = 2;
  m.pz = {0.2, 0.3, 0.5};
  m.pw_z = {0.5, 0.5, 0.9, 0.1, 0.2, 0.8};
  kernel::WordRows rows = kernel::WordRows::of(m);
  kernel::TopicModel same = m;
  engine::CountModel::mix_background(same, 0);
  EXPECT_TRUE(same.pw_z == m.pw_z);
  engine::CountModel::mix_background(m, 0.25);
  engine::CountModel::mix_background(rows, 0.25);
  const std::vector<double> mixed = {0.5, 0.5, 0.8, 0.2, 0.275, 0.725};
  for (int k = 0; k < 3; ++k)
    for (int w = 0; w < 2; ++w) {
      EXPECT_DOUBLE_EQ(m.pw(k, w), mixed[k * 2 + w]) << k << " " << w;
      EXPECT_EQ(rows.pw[static_cast<size_t>(w) * rows.Kp + k], m.pw(k, w)) << k << " " << w;
    }
}

INSTANTIATE_TEST_SUITE_P(Samplers, BackgroundTest,
                         testing::Values(engine::Sampler::exact, engine::Sampler::mh),
                         [](const auto& info) { return std::string(engine::sampler_name(info.param)); });

}  // namespace
