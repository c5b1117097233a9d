// The reader of a sampler state on any bytes, for trainers of K = 2 topics
// over W = 3 words and two documents on one thread: the exact sampler, mh,
// and each with a background topic (whose labels also name the words the
// background took). A status, never a crash; a state a trainer accepts is
// as long as its own, and the trainer sweeps on from it.
#include <algorithm>
#include <cstring>

#include "engine/trainer.h"
#include "kernel/corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kernel::Corpus corpus = [] {
    kernel::Corpus c;
    c.add_doc({0, 1, 2});
    c.add_doc({1, 2, 0});
    return c;
  }();
  for (int run = 0; run < 4; ++run) {
    engine::TrainConfig cfg;
    cfg.K = 2;
    cfg.W = 3;
    cfg.seed = 1;
    cfg.threads = 1;
    if (run % 2 == 1) cfg.sampler = engine::Sampler::mh;
    cfg.background = run >= 2;
    engine::Trainer trainer(corpus, cfg);
    size_t at = 0;
    const base::Status st = trainer.read_state([&](char* b, size_t n) {
      n = std::min(n, size - at);
      std::memcpy(b, data + at, n);
      at += n;
      return n;
    });
    if (!st.is_ok()) continue;
    if (trainer.state_bytes() != size) __builtin_trap();
    trainer.sweep();
  }
  return 0;
}
