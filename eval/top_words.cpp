#include "eval/top_words.h"

#include <algorithm>
#include <numeric>

namespace eval {

std::vector<int> top_words(const kernel::TopicModel& m, int k, int n) {
  std::vector<int> ids(m.W);
  std::iota(ids.begin(), ids.end(), 0);
  size_t top = std::min<size_t>(std::max(n, 0), ids.size());
  auto more_probable = [&](int a, int b) {
    double pa = m.pw(k, a), pb = m.pw(k, b);
    return pa != pb ? pa > pb : a < b;
  };
  std::partial_sort(ids.begin(), ids.begin() + top, ids.end(), more_probable);
  ids.resize(top);
  return ids;
}

std::vector<std::vector<int>> all_top_words(const kernel::TopicModel& m, int n) {
  std::vector<std::vector<int>> top;
  for (int k = 0; k < m.K; ++k) top.push_back(top_words(m, k, n));
  return top;
}

std::vector<int> topics_by_weight(const kernel::TopicModel& m) {
  std::vector<int> ids(m.K);
  std::iota(ids.begin(), ids.end(), 0);
  std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) { return m.pz[a] > m.pz[b]; });
  return ids;
}

}  // namespace eval
