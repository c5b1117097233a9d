// btm::tune's parts: the held-out split (its size, its repeatability by
// seed, its spread over the corpus), the pick rule on rows written here,
// and the rows of a run, which must be the figures of a model fitted on the
// same training documents.
#include "api/tune.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "kernel/mix_random.h"
#include "synth/planted_corpus.h"

namespace {

size_t held(const std::vector<bool>& v) {
  return static_cast<size_t>(std::count(v.begin(), v.end(), true));
}

TEST(HeldoutSplit, HoldsOutTheRoundedShareChosenBySeedAlone) {
  struct Case {
    size_t n;
    double share;
    size_t held;
  } cases[] = {{10, 0.1, 1}, {10, 0.25, 3}, {10, 0.04, 1},   {10, 0.99, 9},
               {2, 0.5, 1},  {3, 0.9, 2},   {1000, 0.1, 100}};
  for (const Case& c : cases) {
    const std::vector<bool> split = btm::heldout_split(c.n, c.share, 7);
    ASSERT_EQ(split.size(), c.n);
    EXPECT_EQ(held(split), c.held) << c.n << " " << c.share;
    EXPECT_EQ(btm::heldout_split(c.n, c.share, 7), split) << "the same seed, the same documents";
  }
  EXPECT_NE(btm::heldout_split(1000, 0.1, 7), btm::heldout_split(1000, 0.1, 8));
  // Spread over the corpus, not taken from one end: over 50 seeds, each
  // tenth of 1000 documents holds about a tenth of the 100 held out.
  std::vector<size_t> per_tenth(10, 0);
  for (uint32_t seed = 0; seed < 50; ++seed) {
    const std::vector<bool> split = btm::heldout_split(1000, 0.1, seed);
    for (size_t d = 0; d < split.size(); ++d) per_tenth[d / 100] += split[d];
  }
  for (size_t t = 0; t < 10; ++t) EXPECT_NEAR(per_tenth[t], 500.0, 90.0) << "tenth " << t;
}

TEST(PickTopics, TheSmallestKWithinOnePercentOfTheLowest) {
  using Rows = std::vector<std::pair<int, double>>;  // K, held-out perplexity
  struct Case {
    Rows rows;
    int pick;
    std::string reason;
  } cases[] = {
      {{{2, 300}, {4, 150}, {8, 20.1}, {16, 20}},
       8,
       "K=8 is the smallest K whose held-out perplexity (20.1) is within 1% of the lowest (20, K=16); more "
       "topics hardly predict the held-out words better"},
      {{{2, 300}, {4, 150}, {8, 20.3}, {16, 20}},
       16,
       "K=16 has the lowest held-out perplexity (20) and no smaller K comes within 1% of it"},
      // The order of the rows does not matter, nor does a larger K within 1%.
      {{{16, 20}, {32, 20.1}, {2, 300}, {8, 20.15}, {4, 150}}, 8, ""},
      // Exactly 1% above the lowest is within.
      {{{5, 101}, {10, 100}}, 5, ""},
      {{{5, 101.5}, {10, 100}}, 10, ""},
      // The lowest is the smallest K: more topics overfit.
      {{{3, 40}, {6, 45}, {9, 50}},
       3,
       "K=3 has the lowest held-out perplexity (40) and no smaller K comes within 1% of it"},
      {{{7, 12}}, 7, ""},
  };
  for (const Case& c : cases) {
    std::vector<btm::TuneRow> rows;
    for (const auto& [k, p] : c.rows) {
      btm::TuneRow r;
      r.topics = k;
      r.heldout_perplexity = p;
      rows.push_back(r);
    }
    std::string reason;
    const size_t pick = btm::pick_topics(rows, reason);
    EXPECT_EQ(rows[pick].topics, c.pick) << reason;
    if (!c.reason.empty()) {
      EXPECT_EQ(reason, c.reason);
    }
  }
}

btm::Documents planted_docs() {
  synth::PlantedConfig c;
  c.docs = 600;
  c.vocab = 80;
  c.topics = 4;
  c.min_len = 2;
  c.max_len = 10;
  c.seed = 3;
  return btm::Documents::of_ids(synth::make_planted(c).docs);
}

// Every figure of a row is the one of a model fitted on the training side
// of the split with the same settings: held-out perplexity of the held-out
// side, NPMI over the training side, diversity of the top 25.
TEST(Tune, RowsAreTheFiguresOfAModelFittedOnTheTrainingDocuments) {
  const btm::Documents docs = planted_docs();
  btm::TuneSettings s;
  s.topics = {6, 3};
  s.heldout_share = 0.2;
  s.fit.n_iter = 30;
  s.fit.seed = 9;
  s.fit.n_threads = 2;
  btm::TuneResult r;
  std::vector<int> seen;
  ASSERT_TRUE(btm::tune(docs, s, r, [&](const btm::TuneRow& row) { seen.push_back(row.topics); }).is_ok());
  EXPECT_EQ(seen, (std::vector<int>{6, 3}));
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.seed, 9u);
  EXPECT_EQ(r.heldout_docs, 120);
  EXPECT_EQ(r.train_docs, 480);

  const std::vector<bool> split = btm::heldout_split(docs.size(), 0.2, 9);
  btm::Documents train, heldout;
  for (size_t d = 0; d < docs.size(); ++d) (split[d] ? heldout : train).ids.push_back(docs.ids[d]);
  for (const btm::TuneRow& row : r.rows) {
    btm::FitSettings f = s.fit;
    f.n_topics = row.topics;
    btm::Model m;
    ASSERT_TRUE(btm::Model::fit(train, f, {}, m).is_ok());
    double perplexity = 0;
    ASSERT_TRUE(m.heldout_perplexity(heldout, perplexity).is_ok());
    EXPECT_EQ(row.heldout_perplexity, perplexity) << row.topics;
    std::vector<double> npmi;
    ASSERT_TRUE(m.coherence(train, "npmi", 10, npmi).is_ok());
    double sum = 0;
    int n = 0;
    for (double v : npmi)
      if (!std::isnan(v)) sum += v, ++n;
    EXPECT_DOUBLE_EQ(row.npmi, sum / n) << row.topics;
    std::vector<std::vector<int>> top;
    ASSERT_TRUE(m.top_word_ids(25, top).is_ok());
    std::vector<int> all;
    for (const auto& t : top) all.insert(all.end(), t.begin(), t.end());
    std::sort(all.begin(), all.end());
    const double distinct = static_cast<double>(std::unique(all.begin(), all.end()) - all.begin());
    EXPECT_DOUBLE_EQ(row.diversity, distinct / (25.0 * row.topics)) << row.topics;
    EXPECT_GT(row.seconds, 0);
  }
}

// With restarts, the chain scored is the one of the highest training
// log-likelihood among the seed's and those of the seeds drawn from it.
TEST(Tune, RestartsScoreTheChainOfTheHighestTrainingLikelihood) {
  const btm::Documents docs = planted_docs();
  btm::TuneSettings s;
  s.topics = {4};
  s.restarts = 3;
  s.fit.n_iter = 20;
  s.fit.seed = 9;
  s.fit.n_threads = 2;
  btm::TuneResult r;
  ASSERT_TRUE(btm::tune(docs, s, r).is_ok());
  const std::vector<bool> split = btm::heldout_split(docs.size(), s.heldout_share, 9);
  btm::Documents train, heldout;
  for (size_t d = 0; d < docs.size(); ++d) (split[d] ? heldout : train).ids.push_back(docs.ids[d]);
  kernel::MixRandom drawn(9);
  double best_ll = -1e300, best_perplexity = 0;
  std::vector<double> perplexities;
  for (int restart = 0; restart < 3; ++restart) {
    btm::FitSettings f = s.fit;
    f.n_topics = 4;
    f.seed = restart == 0 ? 9 : static_cast<long long>(drawn.next() & 0xffffffffULL);
    btm::Model m;
    ASSERT_TRUE(btm::Model::fit(train, f, {}, m).is_ok());
    double p = 0;
    ASSERT_TRUE(m.heldout_perplexity(heldout, p).is_ok());
    perplexities.push_back(p);
    if (m.log_likelihood().back() > best_ll) best_ll = m.log_likelihood().back(), best_perplexity = p;
  }
  // The chains differ, so that the choice shows.
  EXPECT_NE(perplexities[0], perplexities[1]);
  EXPECT_EQ(r.rows[0].heldout_perplexity, best_perplexity);
}

TEST(Tune, BadSettingsAreNamed) {
  const btm::Documents docs = planted_docs();
  struct Case {
    std::vector<int> topics;
    double share;
    int iterations;
    std::string message;
  } cases[] = {
      {{}, 0.1, 5, "topics holds no number of topics"},
      {{4, 0}, 0.1, 5, "topics must each be 1 or more, not 0"},
      {{4, 8, 4}, 0.1, 5, "topics names 4 twice"},
      {{4}, 0, 5, "heldout_share must lie between 0 and 1 (both excluded), not 0"},
      {{4}, 1, 5, "heldout_share must lie between 0 and 1 (both excluded), not 1"},
      {{4}, 0.1, -1, "n_iter"},
  };
  {
    btm::TuneSettings s;
    s.topics = {4};
    s.restarts = 0;
    btm::TuneResult r;
    EXPECT_NE(btm::tune(docs, s, r).message().find("restarts must be 1 or more, not 0"), std::string::npos);
  }
  for (const Case& c : cases) {
    btm::TuneSettings s;
    s.topics = c.topics;
    s.heldout_share = c.share;
    s.fit.n_iter = c.iterations;
    btm::TuneResult r;
    const base::Status st = btm::tune(docs, s, r);
    EXPECT_FALSE(st.is_ok()) << c.message;
    EXPECT_NE(st.message().find(c.message), std::string::npos) << st.message();
  }
  btm::TuneSettings s;
  s.topics = {2};
  btm::TuneResult r;
  EXPECT_NE(btm::tune(btm::Documents::of_ids({{1, 2, 3}}), s, r).message().find("two documents or more"),
            std::string::npos);
}

}  // namespace
