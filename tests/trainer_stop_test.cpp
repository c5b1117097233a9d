// The trainer's stop flag: unset or false it changes nothing; set, a sweep
// ends at its next buffer of terms.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>

#include "engine/trainer.h"
#include "synth/planted_corpus.h"
#include "tests/test_support.h"

using testing_support::read_state_from;
using testing_support::state_of;

namespace {

kernel::Corpus planted(int docs) {
  synth::PlantedConfig pc;
  pc.docs = docs;
  pc.vocab = 300;
  pc.max_len = 30;
  return testing_support::to_corpus(synth::make_planted(pc));
}

engine::TrainConfig config(int threads) {
  engine::TrainConfig cfg;
  cfg.K = 8;
  cfg.W = 300;
  cfg.seed = 77;
  cfg.threads = threads;
  return cfg;
}

class TrainerStop : public testing::TestWithParam<int> {};

TEST_P(TrainerStop, AFlagThatStaysFalseChangesNothing) {
  const kernel::Corpus corpus = planted(400);
  engine::Trainer plain(corpus, config(GetParam())), flagged(corpus, config(GetParam()));
  std::atomic<bool> stop{false};
  flagged.set_stop_flag(&stop);
  plain.initialize();
  flagged.initialize();
  for (int i = 0; i < 4; ++i) {
    plain.sweep();
    flagged.sweep();
  }
  EXPECT_EQ(state_of(flagged), state_of(plain));
  EXPECT_TRUE(flagged.estimate().pw_z == plain.estimate().pw_z);
}

TEST_P(TrainerStop, ASetFlagEndsTheSweepAtItsNextBuffer) {
  const kernel::Corpus corpus = planted(3000);
  engine::Trainer t(corpus, config(GetParam()));
  ASSERT_GT(t.terms(), 100000u);  // many buffers of terms in every share
  std::atomic<bool> stop{false};
  t.set_stop_flag(&stop);
  t.initialize();
  t.sweep();
  const std::string before = state_of(t);
  const kernel::TopicModel model_before = t.estimate();
  // The flag is polled before each buffer of terms, the first one too: a
  // sweep started with it set samples no term, and the trainer keeps the
  // labels and counts it had.
  stop = true;
  t.sweep();
  EXPECT_EQ(state_of(t), before);
  EXPECT_TRUE(t.estimate().pw_z == model_before.pw_z);
  // Cleared again, sweeps go on from there.
  stop = false;
  t.sweep();
  EXPECT_NE(state_of(t), before);
}

INSTANTIATE_TEST_SUITE_P(Threads, TrainerStop, testing::Values(1, 3));

}  // namespace
