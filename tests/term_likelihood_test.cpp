#include "eval/term_likelihood.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/trainer.h"
#include "synth/planted_corpus.h"
#include "tests/test_support.h"

namespace {

// K = 2, W = 3: p(z) = (0.25, 0.75); p(w|z=0) = (0.5, 0.3, 0.2),
// p(w|z=1) = (0.1, 0.1, 0.8).
kernel::TopicModel tiny_model() {
  kernel::TopicModel m;
  m.K = 2;
  m.W = 3;
  m.pz = {0.25, 0.75};
  m.pw_z = {0.5, 0.3, 0.2, 0.1, 0.1, 0.8};
  return m;
}

TEST(TermLikelihood, WorkedByHand) {
  const eval::TermLikelihood lik(tiny_model(), 15);
  // Pair (0, 2): 0.25 * 0.5 * 0.2 + 0.75 * 0.1 * 0.8 = 0.025 + 0.06.
  EXPECT_NEAR(lik.term_probability(0, 2, -1), 0.085, 1e-15);
  // Triple (0, 1, 2): 0.25 * 0.5 * 0.3 * 0.2 + 0.75 * 0.1 * 0.1 * 0.8 = 0.0075 + 0.006.
  EXPECT_NEAR(lik.term_probability(0, 1, 2), 0.0135, 1e-15);
  // The document 2 0 1 has the pairs (0,2), (1,2), (0,1) and the triple (0,1,2).
  const std::vector<int> doc = {2, 0, 1};
  eval::TermLikelihood::Sum sum;
  lik.add_doc(doc.data(), doc.size(), sum);
  const double pair12 = 0.25 * 0.3 * 0.2 + 0.75 * 0.1 * 0.8;
  const double pair01 = 0.25 * 0.5 * 0.3 + 0.75 * 0.1 * 0.1;
  const double want = std::log(0.085) + std::log(pair12) + std::log(pair01) + std::log(0.0135);
  EXPECT_EQ(sum.terms, 4u);
  EXPECT_NEAR(sum.log_sum, want, 1e-12);
  EXPECT_NEAR(sum.per_term(), want / 4, 1e-12);
  EXPECT_NEAR(sum.perplexity(), std::exp(-want / 4), 1e-9);
}

TEST(TermLikelihood, NoTermsHasNoValue) {
  const eval::TermLikelihood lik(tiny_model(), 15);
  eval::TermLikelihood::Sum sum;
  const std::vector<int> one = {1};
  lik.add_doc(one.data(), one.size(), sum);
  EXPECT_EQ(sum.terms, 0u);
  EXPECT_TRUE(std::isnan(sum.per_term()));
}

// The trainer's progress figure and the evaluation of its model on the
// training corpus are the same number: on one thread to the bit, on several
// up to the order in which the shares are added.
TEST(TermLikelihood, TrainerReportsWhatEvaluationComputes) {
  synth::PlantedConfig pc;
  pc.docs = 400;
  pc.vocab = 200;
  pc.topics = 4;
  pc.max_len = 14;
  synth::PlantedCorpus planted = synth::make_planted(pc);
  const kernel::Corpus corpus = testing_support::to_corpus(planted);
  for (int threads : {1, 3}) {
    engine::TrainConfig cfg;
    cfg.K = 4;
    cfg.W = 200;
    cfg.window = 7;
    cfg.seed = 3;
    cfg.threads = threads;
    engine::Trainer trainer(corpus, cfg);
    trainer.initialize();
    for (int i = 0; i < 10; ++i) trainer.sweep();
    const eval::TermLikelihood lik(trainer.estimate(), cfg.window);
    eval::TermLikelihood::Sum sum;
    for (size_t d = 0; d < corpus.docs(); ++d) lik.add_doc(corpus.doc_begin(d), corpus.doc_size(d), sum);
    EXPECT_EQ(sum.terms, trainer.terms());
    if (threads == 1) EXPECT_EQ(trainer.log_likelihood_per_term(), sum.per_term());
    else EXPECT_NEAR(trainer.log_likelihood_per_term(), sum.per_term(), 1e-12 * std::abs(sum.per_term()));
  }
}

// The trainer sums p(b) from its counts, caching a document's rows; a
// document too long for the cache (20,000 words x 64 topics) computes each
// value as a term needs it. Both give exactly what the estimate's table
// gives.
TEST(TermLikelihood, TrainerValueIsExactForShortAndLongDocuments) {
  synth::PlantedConfig pc;
  pc.docs = 200;
  pc.vocab = 300;
  pc.topics = 5;
  pc.max_len = 12;
  synth::PlantedCorpus planted = synth::make_planted(pc);
  kernel::Corpus corpus = testing_support::to_corpus(planted);
  std::vector<int> long_doc(20000);
  for (size_t i = 0; i < long_doc.size(); ++i) long_doc[i] = static_cast<int>(i * 7919 % 300);
  corpus.add_doc(long_doc);
  engine::TrainConfig cfg;
  cfg.K = 64;
  cfg.W = 300;
  cfg.seed = 5;
  engine::Trainer trainer(corpus, cfg);
  trainer.initialize();
  for (int i = 0; i < 3; ++i) trainer.sweep();
  const eval::TermLikelihood lik(trainer.estimate(), cfg.window);
  eval::TermLikelihood::Sum sum;
  for (size_t d = 0; d < corpus.docs(); ++d) lik.add_doc(corpus.doc_begin(d), corpus.doc_size(d), sum);
  EXPECT_EQ(trainer.log_likelihood_per_term(), sum.per_term());
}

}  // namespace
