// A sweep thread's view of the counts (engine/delta_counts.h) against a
// full copy of the counts changed in place: after every change, every
// count, row and per-topic count it gives is the copy's, through sparse
// tables that grow, words that turn to nibbles or bytes (many topics
// changed) and to rows (a change beyond a byte), the scratch rows of
// row(), and reset().
#include "engine/delta_counts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using engine::DeltaCounts;
using engine::TopicCounts;

// A snapshot with random counts, and a copy of it that the changes go to.
struct Fixture {
  TopicCounts snapshot, copy;
  explicit Fixture(int K, int W, uint32_t seed) : snapshot(K, W), copy(K, W) {
    std::mt19937 g(seed);
    for (int w = 0; w < W; ++w)
      for (int k = 0; k < K; ++k) snapshot.row(w)[k] = static_cast<int>(g() % 300);
    for (int k = 0; k < K; ++k) {
      snapshot.n2[k] = static_cast<int>(g() % 1000) + 500;
      snapshot.n3[k] = static_cast<int>(g() % 1000) + 500;
    }
    copy = snapshot;
  }
};

void expect_same(const TopicCounts& copy, DeltaCounts& view, int K, int W) {
  for (int w = 0; w < W; ++w) {
    const int* r = view.row(w);
    for (int k = 0; k < K; ++k) {
      ASSERT_EQ(view.count(w, k), copy.row(w)[k]) << "word " << w << " topic " << k;
      ASSERT_EQ(r[k], copy.row(w)[k]) << "row of word " << w << " topic " << k;
    }
  }
  EXPECT_EQ(view.n2, copy.n2);
  EXPECT_EQ(view.n3, copy.n3);
}

// Moves of random terms between topics: frequent words (few ids) change
// many topics and so turn to rows, rare ones keep small tables; one topic
// of word 0 gains far more than a byte holds.
void random_moves(Fixture& f, DeltaCounts& view, int K, int W, int moves, uint32_t seed) {
  std::mt19937 g(seed);
  for (int i = 0; i < moves; ++i) {
    const bool frequent = g() % 4 == 0;
    auto word = [&] { return static_cast<int>(frequent ? g() % 3 : g() % W); };
    const int a = word(), b = word(), c = g() % 2 ? word() : -1;
    const int from = static_cast<int>(g() % K), to = static_cast<int>(g() % K);
    f.copy.add(a, b, c, from, -1);
    view.add(a, b, c, from, -1);
    f.copy.add(a, b, c, to, +1);
    view.add(a, b, c, to, +1);
  }
  const int topic = 1 % K;  // topic 1, or 0 when there is one topic only
  for (int i = 0; i < 200; ++i) {
    f.copy.add(0, 0, -1, topic, +1);
    view.add(0, 0, -1, topic, +1);
  }
}

// Both layouts: the changes alone, and the whole copy of small tables.
class DeltaCountsLayout : public testing::TestWithParam<bool> {};

TEST_P(DeltaCountsLayout, GivesTheCountsOfACopyChangedInPlace) {
  const bool copy = GetParam();
  for (int K : {1, 7, 64, 68, 1000}) {
    const int W = 40;
    Fixture f(K, W, 3);
    DeltaCounts view(f.snapshot, copy);
    expect_same(f.copy, view, K, W);
    random_moves(f, view, K, W, 3000, 5);
    expect_same(f.copy, view, K, W);
  }
}

// A word with changes in a few topics only keeps a small table until one
// change leaves a byte's range (either way); its counts stay exact.
TEST_P(DeltaCountsLayout, ChangesBeyondAByte) {
  const bool copy = GetParam();
  const int K = 1000, W = 4;
  for (int d : {+1, -1}) {
    Fixture f(K, W, 23);
    DeltaCounts view(f.snapshot, copy);
    for (int i = 0; i < 300; ++i) {
      f.copy.add(1, 2, -1, 5, d);
      view.add(1, 2, -1, 5, d);
      f.copy.add(1, 3, -1, 9, -d);
      view.add(1, 3, -1, 9, -d);
      ASSERT_EQ(view.count(1, 5), f.copy.row(1)[5]) << i;
      ASSERT_EQ(view.count(1, 9), f.copy.row(1)[9]) << i;
      ASSERT_EQ(view.count(2, 5), f.copy.row(2)[5]) << i;
    }
    expect_same(f.copy, view, K, W);
  }
}

// A word with changes in many topics goes from a table to a nibble a
// topic, to a byte a topic once one change leaves -8..7, and to a row once
// one leaves a byte's range, either way; every count stays exact on the
// way, those of its other topics too.
TEST_P(DeltaCountsLayout, ManyTopicsChangedThenLargeChanges) {
  const bool copy = GetParam();
  const int K = 1000, W = 3;
  for (int d : {+1, -1}) {
    Fixture f(K, W, 29);
    DeltaCounts view(f.snapshot, copy);
    auto change = [&](int k, int by) {
      f.copy.add(1, 2, -1, k, by);
      view.add(1, 2, -1, k, by);
    };
    for (int k = 0; k < K; k += 3) change(k, k % 2 ? d : -d);
    expect_same(f.copy, view, K, W);
    for (int i = 0; i < 200; ++i) {
      change(7, d);
      ASSERT_EQ(view.count(1, 7), f.copy.row(1)[7]) << i;
      ASSERT_EQ(view.count(1, 6), f.copy.row(1)[6]) << i;
      ASSERT_EQ(view.count(1, 9), f.copy.row(1)[9]) << i;
      if (i == 7 || i == 8 || i == 126 || i == 127) expect_same(f.copy, view, K, W);
    }
    expect_same(f.copy, view, K, W);
  }
}

// The rows row() gives stay in step with later changes, and a pointer
// stays valid while up to kScratchRows other words' rows are made.
TEST_P(DeltaCountsLayout, RowsFollowTheChanges) {
  const bool copy = GetParam();
  const int K = 1000, W = 30;
  Fixture f(K, W, 7);
  DeltaCounts view(f.snapshot, copy);
  std::mt19937 g(11);
  for (int i = 0; i < 20000; ++i) {
    const int a = static_cast<int>(g() % W), b = static_cast<int>(g() % W), k = static_cast<int>(g() % K);
    const int* ra = view.row(a);
    const int* rb = view.row(b);
    const int d = g() % 2 ? 1 : -1;
    f.copy.add(a, b, -1, k, d);
    view.add(a, b, -1, k, d);
    const int* again = view.row(a);
    for (int j = 0; j < K; ++j) ASSERT_EQ(again[j], f.copy.row(a)[j]);
    ASSERT_EQ(view.row(b)[k], f.copy.row(b)[k]);
    (void)ra;
    (void)rb;
  }
  std::vector<const int*> rows;
  for (int w = 0; w < DeltaCounts::kScratchRows; ++w) rows.push_back(view.row(w));
  for (int w = 0; w < DeltaCounts::kScratchRows; ++w)
    for (int j = 0; j < K; ++j) ASSERT_EQ(rows[w][j], f.copy.row(w)[j]);
}

// add_changes gives the copy minus the snapshot, word by word; after
// reset() the view is the snapshot's again, and changes start afresh.
TEST_P(DeltaCountsLayout, ChangesAndReset) {
  const bool copy = GetParam();
  for (int K : {50, 300}) {
    const int W = 60;
    Fixture f(K, W, 13);
    DeltaCounts view(f.snapshot, copy);
    random_moves(f, view, K, W, 2000, 17);
    std::vector<int> acc(f.snapshot.Kp);
    for (int w = 0; w < W; ++w) {
      std::fill(acc.begin(), acc.end(), 0);
      const bool changed = view.add_changes(w, acc.data());
      bool differs = false;
      for (int k = 0; k < K; ++k) {
        ASSERT_EQ(acc[k], f.copy.row(w)[k] - f.snapshot.row(w)[k]) << w << " " << k;
        differs |= acc[k] != 0;
      }
      if (differs) {
        EXPECT_TRUE(changed);
      }
    }
    EXPECT_GT(view.bytes(), 0u);
    view.reset();
    view.n2 = f.snapshot.n2;
    view.n3 = f.snapshot.n3;
    f.copy = f.snapshot;
    expect_same(f.copy, view, K, W);
    if (!copy) {
      for (int w = 0; w < W; ++w) EXPECT_FALSE(view.add_changes(w, acc.data()));
    }
    random_moves(f, view, K, W, 500, 19);
    expect_same(f.copy, view, K, W);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, DeltaCountsLayout, testing::Bool());

// The whole copy for few topics and a small table, the changes alone for
// many topics or a large table.
TEST(DeltaCounts, CopiesSmallTablesOfFewTopics) {
  EXPECT_TRUE(DeltaCounts::copies(50, 200000));
  EXPECT_FALSE(DeltaCounts::copies(50, 2000000));
  EXPECT_FALSE(DeltaCounts::copies(100, 1000));
  EXPECT_FALSE(DeltaCounts::copies(1000, 200000));
}

}  // namespace
