/*
 * Counts how many documents hold each top word and each pair of one topic's top words, then turns
 * the counts into coherence scores. The constructor gives every distinct top word a slot shared by
 * all topics; add_doc fills the counts, and umass and npmi only read them, so they score the
 * documents added so far. diversity needs only the word lists.
 */
#include "eval/coherence.h"

#include <cmath>
#include <unordered_set>

namespace eval {

CoherenceCounter::CoherenceCounter(std::vector<std::vector<int>> top, int W)
    : top_(std::move(top)), slot_(W, -1) {
  for (const auto& words : top_) {
    for (int w : words)
      if (slot_[w] < 0) {
        // Lists {5, 7} and {7, 9} give slots 0, 1 and 2: word 7 is counted once for both topics.
        slot_[w] = static_cast<int>(df_.size());
        df_.push_back(0);
      }
    pairs_.emplace_back(words.size() * words.size(), 0);
  }
  seen_.assign(df_.size(), 0);
}

void CoherenceCounter::add_doc(const int* ws, size_t n) {
  if (n == 0) return;
  ++docs_;
  std::vector<int> marked;
  for (size_t i = 0; i < n; ++i) {
    int s = slot_[ws[i]];
    if (s >= 0 && !seen_[s]) {
      seen_[s] = 1;
      ++df_[s];
      marked.push_back(s);
    }
  }
  std::vector<size_t> present;
  for (size_t t = 0; t < top_.size(); ++t) {
    present.clear();
    for (size_t i = 0; i < top_[t].size(); ++i)
      if (seen_[slot_[top_[t][i]]]) present.push_back(i);
    const size_t N = top_[t].size();
    // present holds ascending ranks, so only cells with row < column are filled; with N = 10,
    // ranks 2 and 5 go to cell 25.
    for (size_t a = 0; a < present.size(); ++a)
      for (size_t b = a + 1; b < present.size(); ++b) ++pairs_[t][present[a] * N + present[b]];
  }
  // Resets only the slots this document set, so seen_ is all zero again for the next one.
  for (int s : marked) seen_[s] = 0;
}

long long CoherenceCounter::pair_count(int topic, size_t i, size_t j) const {
  return pairs_[topic][i * top_[topic].size() + j];
}

std::optional<double> CoherenceCounter::umass(int topic) const {
  double sum = 0;
  long long pairs = 0;
  const size_t N = top_[topic].size();
  for (size_t j = 1; j < N; ++j)
    for (size_t i = 0; i < j; ++i) {
      long long di = doc_count(topic, i);
      // Avoids a division by zero; the skipped pair also stays out of the mean's divisor.
      if (di == 0) continue;
      sum += std::log((pair_count(topic, i, j) + 1.0) / static_cast<double>(di));
      ++pairs;
    }
  if (pairs == 0) return std::nullopt;
  return sum / pairs;
}

std::optional<double> CoherenceCounter::npmi(int topic) const {
  const size_t N = top_[topic].size();
  if (N < 2 || docs_ == 0) return std::nullopt;
  const double D = static_cast<double>(docs_);
  double sum = 0;
  for (size_t j = 1; j < N; ++j)
    for (size_t i = 0; i < j; ++i) {
      long long dij = pair_count(topic, i, j);
      if (dij == 0) {
        sum += -1;
        continue;
      }
      double pij = dij / D;
      // Here -log(pij) would be 0, and the quotient below undefined.
      if (pij >= 1) {
        sum += 1;
        continue;
      }
      double pi = doc_count(topic, i) / D, pj = doc_count(topic, j) / D;
      // With D = 4 and all three counts 2, this is log(0.5 / 0.25) / log 2 = 1.
      sum += std::log(pij / (pi * pj)) / -std::log(pij);
    }
  return sum / (N * (N - 1) / 2);
}

double diversity(const std::vector<std::vector<int>>& top) {
  std::unordered_set<int> distinct;
  size_t total = 0;
  for (const auto& words : top) {
    distinct.insert(words.begin(), words.end());
    total += words.size();
  }
  return total == 0 ? 0.0 : static_cast<double>(distinct.size()) / total;
}

}  // namespace eval
