// CountModel: p(z) and p(w|z) as they follow from the topic counts of a
// run and its priors, computed on demand instead of held as K x W doubles:
//   p(z = k)   = (n2_k + n3_k + alpha) / (sum_j (n2_j + n3_j) + K alpha)
//   p(w | z=k) = (n_wk + beta) / (2 n2_k + 3 n3_k + W beta)
// with the same roundings as one dense estimate, so that every value is
// that of Trainer::estimate() bit for bit. A model with a background topic
// (train --background) holds topic 0's word distribution fixed instead:
//   p(w | z=0) = (t_w + beta) / (T + W beta)
// with t_w the corpus's tokens of word w and T all its tokens (background_row);
// its terms still count for p(z), and every word of a term in another topic
// may come from it, with the share lambda (engine/background_sweep.h), so
// that inference and likelihoods read topic k >= 1 as
//   lambda p(w | z=0) + (1 - lambda) p(w | z=k)      (mix_background)
// while its saved row is p(w | z=k) alone. The counts are word-major rows
// (TopicCounts), so rows of p(w|z) come out a block of topics at a time:
// one pass over the table per block reads each word's row once.
#pragma once

#include <memory>
#include <vector>

#include "engine/topic_counts.h"
#include "kernel/topic_model.h"
#include "kernel/word_rows.h"

namespace engine {

class CountModel {
 public:
  // Topics per block of rows_block: 256 rows of W doubles are what a block
  // holds, and a word's 256 counts are a few cache lines.
  static constexpr int kBlockTopics = 256;

  // `counts` holds K topics over W words; `background`, when given, is
  // topic 0's W values of p(w|z) and `share` its lambda.
  CountModel(std::shared_ptr<const TopicCounts> counts, int K, int W, double alpha, double beta,
             std::shared_ptr<const std::vector<double>> background = nullptr, double share = 0);

  int K() const { return K_; }
  int W() const { return W_; }
  double alpha() const { return alpha_; }
  double beta() const { return beta_; }
  const TopicCounts& counts() const { return *counts_; }
  // Topic 0's fixed word distribution; null without a background topic.
  const std::shared_ptr<const std::vector<double>>& background() const { return background_; }
  // lambda: the share of the words of topics 1.. that came from topic 0
  // (0 without a background topic).
  double background_share() const { return share_; }

  // A model as inference and likelihoods read it: with a background topic
  // of share lambda (> 0), every row k >= 1 becomes lambda p(w | z=0) +
  // (1 - lambda) p(w | z=k). A share of 0 leaves the model as it is.
  static void mix_background(kernel::TopicModel& m, double share);
  static void mix_background(kernel::WordRows& m, double share);

  // The background topic's p(w|z) from the tokens of each word of the
  // corpus, smoothed by `beta` (the configured one, fixed for the run).
  static std::vector<double> background_row(const std::vector<long long>& word_tokens, double beta);

  // p(z): K values.
  std::vector<double> pz() const;
  // The denominator of topic k's row: 2 n2_k + 3 n3_k + W beta.
  double denominator(int k) const;

  // The same from the per-topic counts alone, for readers of saved counts:
  // p(z) of the pairs n2 and triples n3 of each topic, and the denominator
  // of a topic whose words number `words` (2 n2_k + 3 n3_k, at most INT_MAX).
  static std::vector<double> prior(const std::vector<int>& n2, const std::vector<int>& n3, double alpha);
  static double denominator(int words, int W, double beta) { return words + W * beta; }
  // Rows [k0, k1) of p(w|z) into out[(k - k0) * W + w].
  void rows(int k0, int k1, double* out) const;
  // The whole model as dense doubles (what estimate() returns).
  kernel::TopicModel dense() const;

 private:
  std::shared_ptr<const TopicCounts> counts_;
  int K_, W_;
  double alpha_, beta_;
  std::shared_ptr<const std::vector<double>> background_;
  double share_;
};

}  // namespace engine
