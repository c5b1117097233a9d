/*
 * Turns integer topic counts into smoothed probabilities on demand. Row requests compute a block's
 * denominators first, then pass once over the word-major counts and write topic-major output; the
 * dense model is assembled from such blocks plus the topic prior. Its rows stay unmixed: blending
 * in the background topic is a separate in-place step on a finished model, and applying it twice
 * would blend twice.
 */
#include "engine/count_model.h"

#include <algorithm>
#include <utility>

#include "kernel/normalize.h"

namespace engine {

CountModel::CountModel(std::shared_ptr<const TopicCounts> counts, int K, int W, double alpha, double beta,
                       std::shared_ptr<const std::vector<double>> background, double share)
    : counts_(std::move(counts)), K_(K), W_(W), alpha_(alpha), beta_(beta),
      background_(std::move(background)), share_(share) {}

void CountModel::mix_background(kernel::TopicModel& m, double share) {
  if (!(share > 0)) return;
  const size_t W = static_cast<size_t>(m.W);
  // Starts at topic 1 because row 0 is the source of every blend and must stay unchanged.
  for (size_t k = 1; k < static_cast<size_t>(m.K); ++k)
    for (size_t w = 0; w < W; ++w) m.pw_z[k * W + w] = share * m.pw_z[w] + (1 - share) * m.pw_z[k * W + w];
}

void CountModel::mix_background(kernel::WordRows& m, double share) {
  if (!(share > 0)) return;
  for (size_t w = 0; w < static_cast<size_t>(m.W); ++w) {
    double* row = m.pw.data() + w * static_cast<size_t>(m.Kp);
    // Rows are Kp apart, but only the first K cells hold topics, so any padding is left alone.
    for (int k = 1; k < m.K; ++k) row[k] = share * row[0] + (1 - share) * row[k];
  }
}

std::vector<double> CountModel::background_row(const std::vector<long long>& word_tokens, double beta) {
  long long total = 0;
  for (long long t : word_tokens) total += t;
  // Adding beta once per word makes the row sum to 1: tokens {3, 1} with beta 0.5 give 5, hence
  // 0.7 and 0.3.
  const double den = static_cast<double>(total) + static_cast<double>(word_tokens.size()) * beta;
  std::vector<double> row(word_tokens.size());
  for (size_t w = 0; w < row.size(); ++w) row[w] = (static_cast<double>(word_tokens[w]) + beta) / den;
  return row;
}

std::vector<double> CountModel::prior(const std::vector<int>& n2, const std::vector<int>& n3,
                                      double alpha) {
  std::vector<double> pz(n2.size());
  for (size_t k = 0; k < pz.size(); ++k) pz[k] = n2[k] + n3[k];
  kernel::normalize(pz.data(), pz.size(), alpha, kernel::ordered_sum(pz.data(), pz.size()));
  return pz;
}

std::vector<double> CountModel::pz() const { return prior(counts_->n2, counts_->n3, alpha_); }

double CountModel::denominator(int k) const {
  return denominator(2 * counts_->n2[k] + 3 * counts_->n3[k], W_, beta_);
}

void CountModel::rows(int k0, int k1, double* out) const {
  const int n = k1 - k0;
  std::vector<double> denom(n);
  for (int i = 0; i < n; ++i) denom[i] = denominator(k0 + i);
  const size_t W = static_cast<size_t>(W_);
  for (size_t w = 0; w < W; ++w) {
    const int* row = counts_->row(static_cast<int>(w)) + k0;
    for (int i = 0; i < n; ++i) out[i * W + w] = (row[i] + beta_) / denom[i];
  }
  // Comes after the loop, which has already filled row 0 from the counts; only a block starting at
  // topic 0 contains that row.
  if (background_ && k0 == 0 && n > 0) std::copy(background_->begin(), background_->end(), out);
}

kernel::TopicModel CountModel::dense() const {
  kernel::TopicModel m;
  m.K = K_;
  m.W = W_;
  m.pz = pz();
  m.pw_z.resize(static_cast<size_t>(K_) * W_);
  for (int k0 = 0; k0 < K_; k0 += kBlockTopics) {
    // The last block stops at K: 600 topics give 0-256, 256-512 and 512-600.
    const int k1 = k0 + kBlockTopics < K_ ? k0 + kBlockTopics : K_;
    rows(k0, k1, m.pw_z.data() + static_cast<size_t>(k0) * W_);
  }
  return m;
}

}  // namespace engine
