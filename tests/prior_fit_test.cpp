#include "engine/prior_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/trainer.h"
#include "synth/dirichlet_corpus.h"

namespace {

kernel::Corpus corpus_of(const synth::DirichletCorpus& planted) {
  kernel::Corpus c;
  for (const auto& d : planted.docs) c.add_doc(d);
  return c;
}

synth::DirichletCorpus planted_with(double beta, int max_len, uint64_t seed) {
  synth::DirichletConfig pc;
  pc.docs = 6000;
  pc.vocab = 500;
  pc.topics = 8;
  pc.beta = beta;
  pc.min_len = 2;
  pc.max_len = max_len;
  pc.seed = seed;
  return synth::make_dirichlet(pc);
}

TEST(Digamma, KnownValues) {
  const double euler = 0.57721566490153286;
  const struct {
    double x, psi;
  } cases[] = {{1.0, -euler},
               {0.5, -euler - 2 * std::log(2.0)},
               {2.0, 1 - euler},
               {10.0, 2.2517525890667211},
               {0.01, -100.56088545786867},
               {1000.0, 6.9072551956488},
               {7.5, 1.9467574842460866}};
  for (const auto& c : cases)
    EXPECT_NEAR(engine::digamma(c.x), c.psi, 1e-12 * std::max(1.0, std::fabs(c.psi)));
}

// The estimator itself, on counts of independent words: each planted
// document's words as disjoint pairs under its planted topic. With 8
// topics of 500 words and about 1900 words each, a beta from 0.02 to 0.3
// is found within 10% (the Dirichlet draws' own sampling error is a few
// percent), from a start far below or above it.
TEST(FitSymmetricBeta, RecoversThePlantedBetaFromIndependentWords) {
  for (double planted_beta : {0.02, 0.1, 0.3}) {
    const synth::DirichletCorpus planted = planted_with(planted_beta, 8, 5);
    engine::TopicCounts counts(8, 500);
    for (size_t d = 0; d < planted.docs.size(); ++d)
      for (size_t i = 0; i + 1 < planted.docs[d].size(); i += 2)
        counts.add(planted.docs[d][i], planted.docs[d][i + 1], -1, planted.doc_topic[d], 1);
    for (double start : {0.001, 2.0}) {
      const double b = engine::fit_symmetric_beta(counts, 8, 500, 0, start);
      EXPECT_NEAR(b / planted_beta, 1.0, 0.1) << "planted " << planted_beta << ", start " << start;
    }
    // Leaving topics out (a background topic) fits the others alone: with
    // topic 0 emptied, the same value as without it.
    engine::TopicCounts rest = counts;
    for (int w = 0; w < 500; ++w) rest.row(w)[0] = 0;
    rest.n2[0] = rest.n3[0] = 0;
    EXPECT_EQ(engine::fit_symmetric_beta(rest, 8, 500, 0, 0.1),
              engine::fit_symmetric_beta(counts, 8, 500, 1, 0.1));
  }
  // No word at all: the start stays.
  EXPECT_EQ(engine::fit_symmetric_beta(engine::TopicCounts(3, 10), 3, 10, 0, 0.25), 0.25);
}

// The trainer learns beta from its own labels: on documents of 2 to 4
// words from topics of a planted beta, the learned beta lies within
// [0.6, 1.15] of it (measured: 0.71-0.81 over seeds and betas 0.03 and
// 0.3), from starts of 0.01 and 1, which agree within 1%. It lies below:
// the terms count a document's every word once per term that holds it
// (a word of a 4-word document in 3 pairs and 3 triples), so the counts
// look like a larger sample than the words are, which asks for a sparser
// prior. A fit that did not move (0.01 or 1) or erred by a factor lands
// far outside.
TEST(TrainerPriors, LearnedBetaLandsNearThePlantedOne) {
  for (double planted_beta : {0.03, 0.3}) {
    const synth::DirichletCorpus planted = planted_with(planted_beta, 4, 11);
    const kernel::Corpus corpus = corpus_of(planted);
    double learned[2];
    int i = 0;
    for (double start : {0.01, 1.0}) {
      engine::TrainConfig cfg;
      cfg.K = 8;
      cfg.W = 500;
      cfg.alpha = 5;
      cfg.beta = start;
      cfg.seed = 3;
      cfg.threads = 4;
      cfg.optimize_every = 10;
      cfg.optimize_burn_in = 50;
      engine::Trainer t(corpus, cfg);
      t.initialize();
      for (int s = 0; s < 200; ++s) t.sweep();
      learned[i++] = t.beta();
      EXPECT_GE(t.beta() / planted_beta, 0.6) << "planted " << planted_beta << ", start " << start;
      EXPECT_LE(t.beta() / planted_beta, 1.15) << "planted " << planted_beta << ", start " << start;
      // The model's p(w|z) follows from the counts with the learned beta.
      const kernel::TopicModel m = t.estimate();
      const engine::CountModel view = t.count_model();
      EXPECT_EQ(view.beta(), t.beta());
      const int c = view.counts().row(7)[2];
      EXPECT_EQ(m.pw(2, 7), (c + t.beta()) / view.denominator(2));
    }
    EXPECT_NEAR(learned[0] / learned[1], 1.0, 0.01);
  }
}

// The schedule: beta is first refitted after the burn-in's sweep, then
// after every sweep that is a multiple of the interval. A burn-in past the
// last sweep leaves the chain that of a run without a fit, bit for bit; at
// the last sweep it changes the model.
TEST(TrainerPriors, BetaIsRefittedFromTheBurnInOnEveryInterval) {
  const kernel::Corpus corpus = corpus_of(planted_with(0.05, 6, 2));
  engine::TrainConfig cfg;
  cfg.K = 8;
  cfg.W = 500;
  cfg.seed = 9;
  cfg.threads = 2;
  auto run = [&](int every, int burn_in, int sweeps, std::vector<double>* betas = nullptr) {
    engine::TrainConfig c = cfg;
    c.optimize_every = every;
    c.optimize_burn_in = burn_in;
    engine::Trainer t(corpus, c);
    t.initialize();
    for (int s = 0; s < sweeps; ++s) {
      t.sweep();
      if (betas) betas->push_back(t.beta());
    }
    return t.estimate().pw_z;
  };
  const std::vector<double> plain = run(0, 0, 12);
  EXPECT_TRUE(run(4, 13, 12) == plain);
  EXPECT_FALSE(run(4, 12, 12) == plain);
  std::vector<double> betas;
  run(4, 6, 12, &betas);
  // Sweeps 1-7 keep 0.1; sweep 8 (the first multiple of 4 from 6 on) and
  // 12 refit it.
  for (int s = 1; s <= 7; ++s) EXPECT_EQ(betas[s - 1], 0.1) << "sweep " << s;
  EXPECT_NE(betas[7], 0.1);
  EXPECT_EQ(betas[8], betas[7]);
  EXPECT_EQ(betas[10], betas[7]);
  EXPECT_NE(betas[11], betas[10]);
}

}  // namespace

namespace {

// mh on one thread gives the same draws whether its tables come from a
// snapshot of the counts or the counts themselves with a view of the
// sweep's changes: with a learned beta and a background topic too, so the
// view takes every new beta and the background's weights.
TEST(TrainerPriors, OneThreadMhLayoutsAgreeWithLearnedPriorsAndABackground) {
  const kernel::Corpus corpus = corpus_of(planted_with(0.05, 6, 8));
  std::vector<double> models[2];
  for (bool snapshot : {true, false}) {
    engine::TrainConfig cfg;
    cfg.K = 8;
    cfg.W = 500;
    cfg.seed = 5;
    cfg.sampler = engine::Sampler::mh;
    cfg.mh_snapshot = snapshot;
    cfg.optimize_every = 3;
    cfg.optimize_burn_in = 3;
    cfg.background = true;
    engine::Trainer t(corpus, cfg);
    t.initialize();
    for (int s = 0; s < 10; ++s) t.sweep();
    EXPECT_NE(t.beta(), cfg.beta);
    models[snapshot ? 0 : 1] = t.estimate().pw_z;
  }
  EXPECT_TRUE(models[0] == models[1]);
}

}  // namespace
