// TopicCounts: the counts that the Gibbs chain samples from, as one trainer,
// one of its sweep threads or a snapshot holds them. Per topic k the pairs
// n2[k] and triples n3[k] labelled k; per word w its count in every topic,
// the K counts side by side in one row (cnt[w * Kp + k]) so that a term's
// conditional reads each of its words' counts in one run of memory. Rows
// are padded to Kp, a multiple of 4 topics, for the vector loops of
// kernel/term_weights.h; the padding stays 0.
#pragma once

#include <cstddef>
#include <vector>

#include "kernel/huge_pages.h"

namespace engine {

struct TopicCounts {
  int Kp = 0;
  std::vector<int> n2, n3;
  kernel::HugePageVector<int> cnt;  // W rows of Kp

  // All counts 0, for K topics and W words.
  TopicCounts(int K, int W);

  // The bytes of the word rows for K topics and W words: what a copy of the
  // counts costs (the per-topic counts are negligible beside them).
  static double table_bytes(int K, int W);

  int* row(int w) { return cnt.data() + static_cast<size_t>(w) * Kp; }
  const int* row(int w) const { return cnt.data() + static_cast<size_t>(w) * Kp; }

  // Adds d to the counts of the term (a, b, c) in topic k: a pair when
  // c < 0, else a triple. In the header: the sweeps call it twice a term.
  void add(int a, int b, int c, int k, int d) {
    row(a)[k] += d;
    row(b)[k] += d;
    if (c >= 0) {
      row(c)[k] += d;
      n3[k] += d;
    } else {
      n2[k] += d;
    }
  }

  // Adds d to word w's count in topic k alone (a term's word drawn from
  // the background is counted in no topic's row).
  void add_word(int w, int k, int d) { row(w)[k] += d; }

  // Every count back to 0.
  void clear();
};

}  // namespace engine
