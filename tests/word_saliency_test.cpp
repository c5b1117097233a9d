// p(w), p(z|w) and saliency on a worked model: a word spread over the
// topics as p(z) itself tells nothing (saliency 0), a word of one topic
// alone tells log(1 / p(z)) of it, weighted by p(w).
#include "eval/word_saliency.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// K = 2, p(z) = 0.25 0.75, W = 3:
//   word 0 only in topic 0, word 1 in both in proportion to nothing but
//   p(z) (p(w|z) equal), word 2 mostly in topic 1.
kernel::TopicModel worked() {
  kernel::TopicModel m;
  m.K = 2;
  m.W = 3;
  m.pz = {0.25, 0.75};
  m.pw_z = {0.6, 0.4, 0.0,  //
            0.0, 0.4, 0.6};
  return m;
}

TEST(WordSaliency, WorkedValues) {
  const kernel::TopicModel m = worked();
  const std::vector<double> pw = eval::word_probabilities(m);
  ASSERT_EQ(pw.size(), 3u);
  EXPECT_DOUBLE_EQ(pw[0], 0.15);
  EXPECT_DOUBLE_EQ(pw[1], 0.4);
  EXPECT_DOUBLE_EQ(pw[2], 0.45);
  const std::vector<double> q1 = eval::topics_of_word(m, 1, pw[1]);
  EXPECT_DOUBLE_EQ(q1[0], 0.25);
  EXPECT_DOUBLE_EQ(q1[1], 0.75);
  const std::vector<double> s = eval::word_saliency(m, pw);
  // Word 0: p(z|w) = (1, 0), KL = log(1 / 0.25).
  EXPECT_NEAR(s[0], 0.15 * std::log(4.0), 1e-15);
  // Word 1: p(z|w) = p(z), KL = 0.
  EXPECT_NEAR(s[1], 0.0, 1e-15);
  // Word 2: p(z|w) = (0, 1), KL = log(1 / 0.75).
  EXPECT_NEAR(s[2], 0.45 * std::log(1 / 0.75), 1e-15);
  // A frequent exclusive word outranks a rarer one only by enough p(w):
  // here word 0 (rarer, of the rarer topic) is the most salient.
  EXPECT_GT(s[0], s[2]);
}

TEST(WordSaliency, AWordNoTopicHoldsHasNoTopicsAndNoSaliency) {
  kernel::TopicModel m = worked();
  m.W = 4;
  m.pw_z = {0.6, 0.4, 0.0, 0.0,  //
            0.0, 0.4, 0.6, 0.0};
  const std::vector<double> pw = eval::word_probabilities(m);
  EXPECT_EQ(pw[3], 0.0);
  EXPECT_EQ(eval::topics_of_word(m, 3, pw[3]), (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(eval::word_saliency(m, pw)[3], 0.0);
}

}  // namespace
