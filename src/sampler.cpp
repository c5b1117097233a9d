/*
 * Turns values of one process-wide generator into topic draws, so results depend on the seed and
 * on the order of calls.
 */
#include "src/sampler.h"

#include <ctime>

#include "kernel/crt_random.h"
#include "src/check.h"

namespace Sampler {

namespace {
kernel::CrtRandom generator;
bool has_fixed_seed = false;
uint32_t fixed_seed = 0;
}  // namespace

void seed(uint32_t s) { generator = kernel::CrtRandom(s); }

int next() { return generator.next(); }

uint32_t init_seed() {
  if (has_fixed_seed) return fixed_seed;
  return static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)));
}

void fix_init_seed(uint32_t s) {
  has_fixed_seed = true;
  fixed_seed = s;
}

void clear_init_seed() { has_fixed_seed = false; }

int uni_sample(int K) {
  int r = next();
  BTM_CHECK(K >= 1, "K >= 1");
  return r % K;
}

int mult_sample(std::vector<double> p) {
  const int K = static_cast<int>(p.size());
  for (int i = 1; i < K; ++i) p[i] += p[i - 1];
  // Both ends, 0 and 1, can occur. Weights {1, 3} become sums {1, 4}; u near 0.5 gives a threshold
  // near 2 and picks index 1.
  const double u = next() / 32767.0;
  for (int k = 0; k < K; ++k)
    if (p[k] >= p[K - 1] * u) return k;
  return K - 1;
}

}  // namespace Sampler
