// WordRows: a model as inference reads it: p(z), and p(w|z) word-major,
// W rows of Kp values (padded_topics(K), the padding 0), so that a term's
// words are a few runs of memory. TopicPosterior holds one; a binary model
// file is decoded straight into this layout, a text one transposed.
#pragma once

#include <vector>

#include "kernel/topic_model.h"

namespace kernel {

struct WordRows {
  int K = 0, W = 0, Kp = 0;
  std::vector<double> pz;  // K values
  std::vector<double> pw;  // pw[w * Kp + k]

  // The rows of a topic-major model.
  static WordRows of(const TopicModel& m);
};

}  // namespace kernel
