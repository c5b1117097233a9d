#include "kernel/word_rows.h"

#include <algorithm>

#include "kernel/term_weights.h"

namespace kernel {

WordRows WordRows::of(const TopicModel& m) {
  WordRows r;
  r.K = m.K;
  r.W = m.W;
  r.Kp = padded_topics(m.K);
  r.pz = m.pz;
  r.pw.assign(static_cast<size_t>(r.W) * r.Kp, 0.0);
  // In tiles of 16 topics by 512 words: each tile reads 16 runs and writes
  // 512 short runs that stay in the cache, where a whole topic at a time
  // would miss on every write.
  const int kTileTopics = 16, kTileWords = 512;
  for (int w0 = 0; w0 < r.W; w0 += kTileWords) {
    const int w1 = std::min(r.W, w0 + kTileWords);
    for (int k0 = 0; k0 < r.K; k0 += kTileTopics) {
      const int k1 = std::min(r.K, k0 + kTileTopics);
      for (int k = k0; k < k1; ++k) {
        const double* from = m.pw_z.data() + static_cast<size_t>(k) * r.W;
        for (int w = w0; w < w1; ++w) r.pw[static_cast<size_t>(w) * r.Kp + k] = from[w];
      }
    }
  }
  return r;
}

}  // namespace kernel
