// The reader of a sampler state on any bytes, for a trainer of K = 2 topics
// over W = 3 words and two documents on one thread: a status, never a
// crash; a state it accepts is as long as the trainer's own.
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
  engine::TrainConfig cfg;
  cfg.K = 2;
  cfg.W = 3;
  cfg.seed = 1;
  cfg.threads = 1;
  engine::Trainer trainer(corpus, cfg);
  size_t at = 0;
  const base::Status st = trainer.read_state([&](char* b, size_t n) {
    n = std::min(n, size - at);
    std::memcpy(b, data + at, n);
    at += n;
    return n;
  });
  if (st.is_ok() && trainer.state_bytes() != size) __builtin_trap();
  return 0;
}
