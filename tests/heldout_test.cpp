// eval::HeldoutLikelihood on a model small enough to work every figure by
// hand: the split by position, the posterior of the observed half, and the
// sum over the held-out words.
#include "eval/heldout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// K = 2, W = 3: p(z) = (0.6, 0.4); p(w|z=0) = (0.7, 0.2, 0.1),
// p(w|z=1) = (0.1, 0.3, 0.6).
const double kPz[2] = {0.6, 0.4};
const double kPw[2][3] = {{0.7, 0.2, 0.1}, {0.1, 0.3, 0.6}};

kernel::TopicModel tiny_model() {
  kernel::TopicModel m;
  m.K = 2;
  m.W = 3;
  m.pz = {kPz[0], kPz[1]};
  m.pw_z = {kPw[0][0], kPw[0][1], kPw[0][2], kPw[1][0], kPw[1][1], kPw[1][2]};
  return m;
}

// p(w|d) for the posterior (q, 1 - q).
double p_word(double q, int w) { return q * kPw[0][w] + (1 - q) * kPw[1][w]; }

struct Case {
  const char* name;
  std::vector<int> doc;
  uint64_t words;  // held-out words scored
  double log_sum;  // worked by hand below
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Posteriors of the observed halves, by hand:
//   0       -> (0.42, 0.04) / 0.46
//   2       -> (0.06, 0.24) / 0.30 = (0.2, 0.8)
//   0 2     -> pair (0,2): (0.042, 0.024) / 0.066
//   1 2     -> pair (1,2): (0.012, 0.072) / 0.084 = (1/7, 6/7)
//   1 0     -> pair (0,1): (0.084, 0.012) / 0.096 = (7/8, 1/8)
//   0 0 2   -> pairs (0,0), (0,2), (0,2) and the triple (0,0,2), each
//              normalised, summed and normalised: with
//              (0,0):   (0.294, 0.004)   / 0.298
//              (0,2):   (0.042, 0.024)   / 0.066
//              (0,0,2): (0.0294, 0.0024) / 0.0318
//              q = (0.294/0.298 + 2 * 0.042/0.066 + 0.0294/0.0318) / 4
const double q_00_2 = (0.294 / 0.298 + 2 * (0.042 / 0.066) + 0.0294 / 0.0318) / 4;

class Heldout : public ::testing::TestWithParam<Case> {};

TEST_P(Heldout, ScoresTheOddPositionsGivenTheEvenOnes) {
  const Case& c = GetParam();
  const eval::HeldoutLikelihood lik(tiny_model(), 15);
  eval::HeldoutLikelihood::Sum sum;
  lik.add_doc(c.doc.data(), c.doc.size(), sum);
  EXPECT_EQ(sum.words, c.words);
  EXPECT_EQ(sum.documents, c.words > 0 ? 1u : 0u);
  EXPECT_NEAR(sum.log_sum, c.log_sum, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, Heldout,
    ::testing::Values(
        Case{"empty", {}, 0, 0.0}, Case{"one_word", {1}, 0, 0.0},
        // Observed 0, held out 2.
        Case{"two_words", {0, 2}, 1, std::log(p_word(0.42 / 0.46, 2))},
        // The same words the other way round: observed 2, held out 0.
        Case{"two_words_swapped", {2, 0}, 1, std::log(p_word(0.2, 0))},
        // Observed 0 2, held out 1.
        Case{"three_words", {0, 1, 2}, 1, std::log(p_word(0.042 / 0.066, 1))},
        // Observed 1 2 (not the first half 1 0), held out 0 2.
        Case{"four_words", {1, 0, 2, 2}, 2, std::log(p_word(1.0 / 7, 0)) + std::log(p_word(1.0 / 7, 2))},
        // Observed 1 0, held out 2 2: what a split into first and second
        // halves of the document above would score.
        Case{"four_words_reordered", {1, 2, 0, 2}, 2, 2 * std::log(p_word(7.0 / 8, 2))},
        // Observed 0 0 2 (pairs and a triple), held out 1 1.
        Case{"five_words", {0, 1, 0, 1, 2}, 2, 2 * std::log(p_word(q_00_2, 1))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeldoutSum, AddsUpOverDocumentsAndDividesByTheWords) {
  const eval::HeldoutLikelihood lik(tiny_model(), 15);
  eval::HeldoutLikelihood::Sum sum;
  EXPECT_TRUE(std::isnan(sum.per_word()));
  EXPECT_TRUE(std::isnan(sum.perplexity()));
  const std::vector<std::vector<int>> docs = {{0, 2}, {}, {1}, {1, 0, 2, 2}};
  for (const auto& d : docs) lik.add_doc(d.data(), d.size(), sum);
  const double log_sum = std::log(p_word(0.42 / 0.46, 2)) + std::log(p_word(1.0 / 7, 0)) +
                         std::log(p_word(1.0 / 7, 2));
  EXPECT_EQ(sum.words, 3u);
  EXPECT_EQ(sum.documents, 2u);
  EXPECT_NEAR(sum.per_word(), log_sum / 3, 1e-12);
  EXPECT_NEAR(sum.perplexity(), std::exp(-log_sum / 3), 1e-12);
}

// A pair window of 2 leaves the observed words 0 . 0 . 2 only the pairs
// (0,0) and (0,2) next to each other, and the triple (0,0,2).
TEST(HeldoutSum, ObservedTermsUseTheModelsWindow) {
  const eval::HeldoutLikelihood lik(tiny_model(), 2);
  eval::HeldoutLikelihood::Sum sum;
  const std::vector<int> doc = {0, 1, 0, 1, 2};
  lik.add_doc(doc.data(), doc.size(), sum);
  const double q = (0.294 / 0.298 + 0.042 / 0.066 + 0.0294 / 0.0318) / 3;
  EXPECT_NEAR(sum.log_sum, 2 * std::log(p_word(q, 1)), 1e-12);
}

}  // namespace
