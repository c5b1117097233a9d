// Topic coherence over document co-occurrence, and topic diversity.
//
// For a topic with top words w_1..w_N (most probable first), over the D
// non-empty documents of a corpus, D(w) the documents that hold w and
// D(w_i, w_j) those that hold both:
//   UMass = mean over i < j of log((D(w_i, w_j) + 1) / D(w_i)),
//           leaving out pairs whose w_i occurs in no document;
//   NPMI  = mean over i < j of log(P(w_i, w_j) / (P(w_i) P(w_j))) / -log P(w_i, w_j),
//           with P(w) = D(w) / D, P(w_i, w_j) = D(w_i, w_j) / D; a pair that
//           never co-occurs counts -1, one in every document counts 1.
// A topic without any pair that counts has no value.
#pragma once

#include <optional>
#include <vector>

namespace eval {

class CoherenceCounter {
 public:
  // `top` holds each topic's top words; every id lies in [0, W).
  CoherenceCounter(std::vector<std::vector<int>> top, int W);

  // Counts the document's distinct words.
  void add_doc(const int* ws, size_t n);

  std::optional<double> umass(int topic) const;
  std::optional<double> npmi(int topic) const;
  long long docs() const { return docs_; }

 private:
  long long pair_count(int topic, size_t i, size_t j) const;
  long long doc_count(int topic, size_t i) const { return df_[slot_[top_[topic][i]]]; }

  std::vector<std::vector<int>> top_;
  std::vector<int> slot_;                      // word id -> index into df_, -1 if not a top word
  std::vector<long long> df_;                  // documents holding each top word
  std::vector<char> seen_;                     // top words of the current document
  std::vector<std::vector<long long>> pairs_;  // per topic, N x N co-occurrence (i < j used)
  long long docs_ = 0;
};

// Top words per topic of the coherence that evaluate reports by default,
// and of its diversity.
constexpr int kCoherenceTop = 10;
constexpr int kDiversityTop = 25;

// The share of distinct words among all topics' top words:
// |union of the lists| / (sum of the list lengths); 0 for no words.
double diversity(const std::vector<std::vector<int>>& top);

}  // namespace eval
