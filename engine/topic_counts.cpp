/*
 * Sizes, measures and zeroes the count arrays, with each word's row at its padded width.
 */
#include "engine/topic_counts.h"

#include <algorithm>

#include "kernel/term_weights.h"

namespace engine {

TopicCounts::TopicCounts(int K, int W)
    : Kp(kernel::padded_topics(K)), n2(K), n3(K), cnt(static_cast<size_t>(W) * kernel::padded_topics(K)) {}

double TopicCounts::table_bytes(int K, int W) {
  // W is converted first, so the product is formed in double and cannot overflow int.
  return static_cast<double>(W) * kernel::padded_topics(K) * sizeof(int);
}

void TopicCounts::clear() {
  std::fill(n2.begin(), n2.end(), 0);
  std::fill(n3.begin(), n3.end(), 0);
  std::fill(cnt.begin(), cnt.end(), 0);
}

}  // namespace engine
