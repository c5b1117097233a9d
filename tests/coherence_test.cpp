// eval::CoherenceCounter and eval::diversity, checked against values worked
// out by hand from document counts on small corpora.
#include "eval/coherence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using Docs = std::vector<std::vector<int>>;
using Topics = std::vector<std::vector<int>>;

eval::CoherenceCounter count_docs(const Topics& top, int W, const Docs& docs) {
  eval::CoherenceCounter counter(top, W);
  for (const auto& d : docs) counter.add_doc(d.data(), d.size());
  return counter;
}

std::string words_of(const std::vector<int>& words) {
  std::string s = "{";
  for (size_t i = 0; i < words.size(); ++i) s += (i ? " " : "") + std::to_string(words[i]);
  return s + "}";
}

void expect_value(const std::optional<double>& got, const std::optional<double>& want, const char* what) {
  ASSERT_EQ(got.has_value(), want.has_value()) << what;
  if (want) {
    EXPECT_NEAR(*got, *want, 1e-12) << what;
  }
}

// Eight word ids. Word 4 and word 5 are in every non-empty document, word 6
// in none, word 7 is in no topic. Document 3 repeats words 0 and 4, and one
// document is empty. Over the D = 5 non-empty documents:
//   D(0) = 3, D(1) = 3, D(2) = 2, D(3) = 1, D(4) = D(5) = 5, D(6) = 0;
//   D(0,1) = 2, D(0,2) = 2, D(1,2) = 1, D(0,3) = 0, D(4,5) = 5,
//   D(4,0) = 3, D(4,3) = 1.
const int kW = 8;
const Docs kDocs = {
    {4, 5, 0, 1, 2}, {5, 4, 0, 1}, {4, 0, 2, 0, 5, 4}, {}, {1, 3, 4, 5}, {7, 5, 4},
};

TEST(Coherence, WorkedByHand) {
  struct Case {
    std::vector<int> top;
    std::optional<double> umass;
    std::optional<double> npmi;
  };
  const double L = std::log(5.0 / 2);  // -log P for a pair in 2 of 5 documents
  const double npmi_012 =
      (std::log(10.0 / 9) / L + std::log(5.0 / 3) / L + std::log(5.0 / 6) / std::log(5.0)) / 3;
  const Case cases[] = {
      // UMass: (0,1) log(3/3), (0,2) log(3/3), (1,2) log(2/3). NPMI:
      // (0,1) log((2/5)/(3/5 * 3/5)) / log(5/2), (0,2) log((2/5)/(3/5 * 2/5)) / log(5/2),
      // (1,2) log((1/5)/(3/5 * 2/5)) / log 5.
      {{0, 1, 2}, std::log(2.0 / 3) / 3, npmi_012},
      // UMass divides by the count of the first, more probable, word:
      // (2,1) log(2/2), (2,0) log(3/2), (1,0) log(3/3). NPMI is symmetric.
      {{2, 1, 0}, std::log(3.0 / 2) / 3, npmi_012},
      // Together in every document: NPMI 1; UMass log(6/5).
      {{4, 5}, std::log(6.0 / 5), 1.0},
      // Never together: NPMI -1; UMass log(1/3).
      {{0, 3}, std::log(1.0 / 3), -1.0},
      // A word in every document is independent of any other: NPMI 0 for its
      // pairs; (0,3) never meet.
      {{4, 0, 3}, (std::log(4.0 / 5) + std::log(2.0 / 5) + std::log(1.0 / 3)) / 3, -1.0 / 3},
      // Word 6 is in no document: UMass leaves out its pairs as the first
      // word and keeps (0,3); for NPMI its pairs never co-occur.
      {{6, 0, 3}, std::log(1.0 / 3), -1.0},
      // Only the first word decides: (0,6) counts with log(1/3).
      {{0, 6}, std::log(1.0 / 3), -1.0},
      // The only pair is left out of UMass, which then has no value.
      {{6, 0}, std::nullopt, -1.0},
      // No pair at all.
      {{3}, std::nullopt, std::nullopt},
      {{}, std::nullopt, std::nullopt},
  };
  Topics top;
  for (const auto& c : cases) top.push_back(c.top);
  const eval::CoherenceCounter counter = count_docs(top, kW, kDocs);
  EXPECT_EQ(counter.docs(), 5);
  for (size_t t = 0; t < top.size(); ++t) {
    SCOPED_TRACE("topic " + std::to_string(t) + " " + words_of(top[t]));
    expect_value(counter.umass(static_cast<int>(t)), cases[t].umass, "umass");
    expect_value(counter.npmi(static_cast<int>(t)), cases[t].npmi, "npmi");
  }
}

// A topic's values do not depend on the other topics counted beside it.
TEST(Coherence, TopicsAreIndependent) {
  const Topics all = {{0, 1, 2}, {4, 0, 3}, {2, 5}, {6, 1}};
  const eval::CoherenceCounter together = count_docs(all, kW, kDocs);
  for (size_t t = 0; t < all.size(); ++t) {
    SCOPED_TRACE(words_of(all[t]));
    const eval::CoherenceCounter alone = count_docs({all[t]}, kW, kDocs);
    expect_value(together.umass(static_cast<int>(t)), alone.umass(0), "umass");
    expect_value(together.npmi(static_cast<int>(t)), alone.npmi(0), "npmi");
  }
}

// A word repeated in a document adds one document to its count and to the
// counts of its pairs, however often it appears.
TEST(Coherence, RepeatedWordCountsOnce) {
  // D = 2, D(0) = 2, D(1) = 1, D(0,1) = 1.
  const eval::CoherenceCounter counter = count_docs({{0, 1}, {1, 0}}, 2, {{0, 0, 0, 1, 0}, {0, 0}});
  EXPECT_EQ(counter.docs(), 2);
  // (0,1): log((1 + 1) / 2); (1,0): log((1 + 1) / 1).
  expect_value(counter.umass(0), 0.0, "umass {0 1}");
  expect_value(counter.umass(1), std::log(2.0), "umass {1 0}");
  // log((1/2) / (1 * 1/2)) / log 2 = 0.
  expect_value(counter.npmi(0), 0.0, "npmi {0 1}");
  expect_value(counter.npmi(1), 0.0, "npmi {1 0}");
}

// Empty documents are not counted; a non-empty document without any top
// word is.
TEST(Coherence, WhichDocumentsCount) {
  // D = 3: {0 1}, {0}, {2}. P(0) = 2/3, P(1) = 1/3, P(0,1) = 1/3.
  const eval::CoherenceCounter counter = count_docs({{0, 1}}, 3, {{}, {0, 1}, {}, {0}, {2}, {}});
  EXPECT_EQ(counter.docs(), 3);
  expect_value(counter.npmi(0), std::log(1.5) / std::log(3.0), "npmi");
  expect_value(counter.umass(0), 0.0, "umass");
}

TEST(Coherence, NoDocumentsGiveNoValue) {
  const Topics top = {{0, 1}, {1, 2, 0}};
  const eval::CoherenceCounter none = count_docs(top, 3, {});
  const eval::CoherenceCounter empty = count_docs(top, 3, {{}, {}});
  for (const auto* c : {&none, &empty}) {
    EXPECT_EQ(c->docs(), 0);
    for (int t = 0; t < 2; ++t) {
      EXPECT_FALSE(c->umass(t).has_value()) << "topic " << t;
      EXPECT_FALSE(c->npmi(t).has_value()) << "topic " << t;
    }
  }
}

TEST(Diversity, ShareOfDistinctTopWords) {
  struct Case {
    Topics top;
    double share;
  };
  const Case cases[] = {
      {{}, 0.0},
      {{{}, {}}, 0.0},
      {{{3, 1, 2}}, 1.0},
      {{{1, 2}, {3, 4}, {5, 6}}, 1.0},
      {{{1, 2}, {2, 3}}, 3.0 / 4},
      {{{1, 2}, {2, 1}}, 2.0 / 4},
      {{{1, 2, 3}, {3, 2, 1}, {1, 3, 2}}, 3.0 / 9},
      {{{7}, {}, {7, 8}}, 2.0 / 3},
      {{{5, 5}}, 1.0 / 2},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const auto& t : c.top) name += words_of(t);
    EXPECT_DOUBLE_EQ(eval::diversity(c.top), c.share) << "topics " << name;
  }
}

}  // namespace
