// MixRandom: SplitMix64, a generator of 64-bit values for the
// Metropolis-Hastings sampler. Each of its steps needs a uniform choice
// among up to K topics and a uniform number fine enough to compare
// probability ratios with, more than one 15-bit CrtRandom value gives; the
// exact sampler keeps CrtRandom. Seeded per worker from kernel::worker_seed.
#pragma once

#include <cstdint>

namespace kernel {

class MixRandom {
 public:
  explicit MixRandom(uint64_t seed = 0) : state_(seed) {}
  // The whole state: MixRandom(g.state()) continues g's sequence.
  uint64_t state() const { return state_; }
  // The next value, uniform in 0..2^64-1.
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1), in steps of 2^-53.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // Uniform in 0..n-1 (n >= 1), from the high half of the 64 x 32-bit product.
  uint32_t below(uint32_t n) {
    return static_cast<uint32_t>(((next() >> 32) * static_cast<uint64_t>(n)) >> 32);
  }

 private:
  uint64_t state_;
};

}  // namespace kernel
