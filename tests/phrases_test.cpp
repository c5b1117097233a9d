// text::Phrases and text::PhraseFinder: joins from the left in passes, the
// normalised PMI, and which pairs of a small corpus become phrases.
#include "text/phrases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "text/phrase_finder.h"
#include "text/stop_words.h"

namespace {

using Tokens = std::vector<std::string>;

TEST(Phrases, JoinFromTheLeftInPasses) {
  text::Phrases p;
  p.add_pass({{"a", "b"}, {"b", "c"}, {"new", "york"}});
  p.add_pass({{"new_york", "times"}});
  const struct {
    Tokens in, out;
  } cases[] = {
      {{}, {}},
      {{"a"}, {"a"}},
      {{"a", "b", "c"}, {"a_b", "c"}},
      {{"b", "c", "a", "b"}, {"b_c", "a_b"}},
      {{"c", "b", "a"}, {"c", "b", "a"}},
      {{"the", "new", "york", "times", "of", "new", "york"}, {"the", "new_york_times", "of", "new_york"}},
      // The second pass joins only what the first made.
      {{"york", "times"}, {"york", "times"}},
  };
  for (const auto& c : cases) {
    Tokens t = c.in;
    p.apply(t);
    EXPECT_EQ(t, c.out) << testing::PrintToString(c.in);
  }
}

TEST(PhraseFinder, NormalisedPmi) {
  // Always together: 1; independent (p(ab) = p(a) p(b)): 0.
  EXPECT_DOUBLE_EQ(text::PhraseFinder::npmi(10, 10, 10, 1000), 1.0);
  EXPECT_NEAR(text::PhraseFinder::npmi(1, 10, 100, 1000), 0.0, 1e-12);
  EXPECT_NEAR(text::PhraseFinder::npmi(4, 8, 16, 64), std::log(2.0) / std::log(16.0), 1e-12);
  EXPECT_DOUBLE_EQ(text::PhraseFinder::npmi(5, 5, 5, 5), 1.0);
}

// N = 68 tokens: "real time" five times, time nine times in all (npmi
// ln(5 68 / (5 9)) / ln(68 / 5) = 0.775); "strategy game" five times, each
// word eight times (0.640); "big data" four times, always together (1);
// "of the" as often as real time, but stop words; x is too short.
std::vector<Tokens> corpus() {
  std::vector<Tokens> docs;
  for (int i = 0; i < 5; ++i)
    docs.push_back({"real", "time", "and", "strategy", "game", "of", "the", "year"});
  for (int i = 0; i < 4; ++i) docs.push_back({"big", "data", "x", "time"});
  for (int i = 0; i < 3; ++i) docs.push_back({"cheap", "game", "night", "strategy"});
  return docs;
}

TEST(PhraseFinder, FindsFrequentCollocationsOfContentWords) {
  const text::StopWords stop = text::StopWords::english();
  const struct {
    long long min_count;
    double threshold;
    std::vector<text::Phrases::Pair> pairs;
  } cases[] = {
      {5, 0.5, {{"real", "time"}, {"strategy", "game"}}},
      {4, 0.5, {{"big", "data"}, {"real", "time"}, {"strategy", "game"}}},
      {6, 0.5, {}},
      {5, 0.7, {{"real", "time"}}},
      {4, 0.8, {{"big", "data"}}},
  };
  for (const auto& c : cases) {
    text::PhraseFinder f(stop, 2);
    for (const Tokens& d : corpus()) f.add_doc(d);
    const text::Phrases p = f.find(2, c.min_count, c.threshold);
    if (c.pairs.empty()) {
      EXPECT_TRUE(p.empty());
      continue;
    }
    ASSERT_EQ(p.passes().size(), 1u);
    EXPECT_EQ(p.passes()[0], c.pairs) << "min count " << c.min_count << ", threshold " << c.threshold;
  }
  // The kept documents have the phrases joined, in order.
  text::PhraseFinder f(stop, 2);
  for (const Tokens& d : corpus()) f.add_doc(d);
  f.find(2, 5, 0.5);
  Tokens doc;
  f.doc(0, doc);
  EXPECT_EQ(doc, (Tokens{"real_time", "and", "strategy_game", "of", "the", "year"}));
  f.doc(11, doc);
  EXPECT_EQ(doc, (Tokens{"cheap", "game", "night", "strategy"}));
}

TEST(PhraseFinder, TheSecondPassJoinsAThirdWord) {
  const text::StopWords stop = text::StopWords::english();
  text::PhraseFinder f(stop, 1);
  for (int i = 0; i < 6; ++i) f.add_doc({"new", "york", "times", "of", "today"});
  for (int i = 0; i < 6; ++i) f.add_doc({"alpha", "beta", "gamma"});
  const text::Phrases p = f.find(3, 5, 0.5);
  ASSERT_EQ(p.passes().size(), 2u);
  // Every pair of a run of three scores 1; from the left, the first pass
  // joins new york and alpha beta, and the second the third word.
  EXPECT_EQ(p.passes()[1],
            (std::vector<text::Phrases::Pair>{{"alpha_beta", "gamma"}, {"new_york", "times"}}));
  Tokens doc;
  f.doc(0, doc);
  EXPECT_EQ(doc, (Tokens{"new_york_times", "of", "today"}));
  // Applied to new text, the recorded passes give the same tokens.
  Tokens t = {"new", "york", "times", "of", "today"};
  p.apply(t);
  EXPECT_EQ(t, doc);
}

}  // namespace
