/*
 * Ranks indices by value through one partial sort, top_ids(), which the other functions apply to a
 * topic's row of pw_z or to pz.
 */
#include "eval/top_words.h"

#include <algorithm>
#include <numeric>

namespace eval {

std::vector<int> top_ids(const double* v, int n, int top) {
  std::vector<int> ids(std::max(n, 0));
  std::iota(ids.begin(), ids.end(), 0);
  const size_t keep = std::min<size_t>(std::max(top, 0), ids.size());
  // partial_sort is not stable, so the index decides ties and keeps the result repeatable: values
  // {0.2, 0.5, 0.5} with top 2 give {1, 2}.
  auto larger = [v](int a, int b) { return v[a] != v[b] ? v[a] > v[b] : a < b; };
  std::partial_sort(ids.begin(), ids.begin() + keep, ids.end(), larger);
  ids.resize(keep);
  return ids;
}

std::vector<int> top_words(const kernel::TopicModel& m, int k, int n) {
  return top_ids(m.pw_z.data() + static_cast<size_t>(k) * m.W, m.W, n);
}

std::vector<std::vector<int>> all_top_words(const kernel::TopicModel& m, int n) {
  std::vector<std::vector<int>> top;
  for (int k = 0; k < m.K; ++k) top.push_back(top_words(m, k, n));
  return top;
}

std::vector<int> topics_by_weight(const kernel::TopicModel& m) { return top_ids(m.pz.data(), m.K, m.K); }

}  // namespace eval
