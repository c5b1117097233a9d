// The memory figure of a training run (Trainer::memory_needed, which the
// check before training uses) against the thread count: threads add only
// what their sweeps change, not a table each, except for small tables of
// few topics, which each thread copies whole.
#include <gtest/gtest.h>

#include "engine/delta_counts.h"
#include "engine/topic_counts.h"
#include "engine/trainer.h"

namespace {

double needed(int K, int W, int threads, uint64_t terms, bool likelihood) {
  engine::TrainConfig cfg;
  cfg.K = K;
  cfg.W = W;
  cfg.threads = threads;
  return engine::Trainer::memory_needed(cfg, terms, 300000, likelihood);
}

TEST(TrainerMemory, ThreadsAddTheirChangesNotATableEach) {
  const uint64_t terms = 47000000;
  const double table = engine::TopicCounts::table_bytes(1000, 200000);
  for (bool likelihood : {false, true}) {
    const double one = needed(1000, 200000, 1, terms, likelihood);
    const double added = needed(1000, 200000, 15, terms, likelihood) - one;
    EXPECT_GT(added, 0.0);
    // All 15 threads together: less than two tables, where copies took 15.
    EXPECT_LT(added, 2 * table) << likelihood;
    // More terms, more changes; the same terms on more threads, about the
    // same.
    EXPECT_GT(needed(1000, 200000, 15, 2 * terms, likelihood) -
                  needed(1000, 200000, 1, 2 * terms, likelihood),
              added);
    EXPECT_LT(needed(1000, 200000, 8, terms, likelihood) - one, added);
  }
  // Few changes in a huge table: no more than the changes.
  EXPECT_LT(needed(1000, 1000000, 15, 1000, false) - needed(1000, 1000000, 1, 1000, false),
            engine::TopicCounts::table_bytes(1000, 1000000) / 10);
}

// The mh sampler on one thread: its snapshot is a table; the view of a
// sweep's changes that can take its place is less for a large table.
TEST(TrainerMemory, OneThreadMhWithoutItsSnapshotNeedsLess) {
  engine::TrainConfig cfg;
  cfg.K = 1000;
  cfg.W = 200000;
  cfg.sampler = engine::Sampler::mh;
  const double table = engine::TopicCounts::table_bytes(1000, 200000);
  const double with = engine::Trainer::memory_needed(cfg, 47000000, 300000, true);
  cfg.mh_snapshot = false;
  const double without = engine::Trainer::memory_needed(cfg, 47000000, 300000, true);
  EXPECT_LT(without, with);
  EXPECT_GT(without, with - table);
}

TEST(TrainerMemory, SmallTablesOfFewTopicsAreCopiedByEveryThread) {
  ASSERT_TRUE(engine::DeltaCounts::copies(50, 20000));
  const double table = engine::TopicCounts::table_bytes(50, 20000);
  EXPECT_DOUBLE_EQ(needed(50, 20000, 15, 1000000, true) - needed(50, 20000, 1, 1000000, true), 15 * table);
}

}  // namespace
