// Sampler: topic draws from the process-wide generator of 15-bit values.
#pragma once

#include <cstdint>
#include <vector>

namespace Sampler {

// The process-wide generator: the classic C-runtime linear congruential
// generator (state = state * 214013 + 2531011 mod 2^32, value = bits 16..30).
void seed(uint32_t s);
// The next value, uniform in 0..32767.
int next();

// The seed with which estimation seeds the generator: the low 32 bits of
// the current time in whole seconds, unless a fixed seed was set.
uint32_t init_seed();
// Makes init_seed() return `s` from now on (tests and tools that choose
// their seed); clear_init_seed() goes back to the time.
void fix_init_seed(uint32_t s);
void clear_init_seed();

// A topic in 0..K-1 from one generator value: its remainder by K.
int uni_sample(int K);

// An index drawn in proportion to the non-negative weights `p` (its own
// copy, overwritten with prefix sums), from one generator value.
int mult_sample(std::vector<double> p);

}  // namespace Sampler
