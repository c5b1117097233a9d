// CrtRandom: the classic C-runtime generator of 15-bit values, as an object:
// behind btm's process-wide Sampler (one instance) and in the trainer (one
// per worker).
#pragma once

#include <cstdint>

namespace kernel {

class CrtRandom {
 public:
  explicit CrtRandom(uint32_t seed = 1) : state_(seed) {}
  // The whole state: CrtRandom(g.state()) continues g's sequence.
  uint32_t state() const { return state_; }
  // The next value, uniform in 0..32767.
  int next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
  }

 private:
  uint32_t state_;
};

// A seed for worker `index` of a run seeded with `seed`: distinct workers
// get unrelated streams, and the same seed and index always the same one.
inline uint32_t worker_seed(uint32_t seed, int index) {
  uint64_t z = (static_cast<uint64_t>(seed) << 32) + static_cast<uint64_t>(index) + 1;
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<uint32_t>(z ^ (z >> 31));
}

}  // namespace kernel
