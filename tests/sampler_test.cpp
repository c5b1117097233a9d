// Sampler: the process-wide 15-bit generator and the two draws built on it.
#include "src/sampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// The generator step written out independently of the library:
// state = state * 214013 + 2531011 (mod 2^32), value = bits 16..30.
uint32_t Step(uint32_t s) { return s * 214013u + 2531011u; }
int ValueAfter(uint32_t seed) { return static_cast<int>((Step(seed) >> 16) & 0x7FFF); }

// The seed whose first generator value is r: the state after one step is
// r << 16, and the step is inverted with the multiplier's inverse mod 2^32.
uint32_t SeedForValue(int r) {
  const uint32_t a = 214013u;
  uint32_t inv = a;  // Newton iteration; each round doubles the correct bits.
  for (int i = 0; i < 5; ++i) inv *= 2u - a * inv;
  return ((static_cast<uint32_t>(r) << 16) - 2531011u) * inv;
}

int MultWithValue(int r, const std::vector<double>& p) {
  Sampler::seed(SeedForValue(r));
  return Sampler::mult_sample(p);
}

TEST(SamplerGenerator, KnownSequences) {
  struct Case {
    uint32_t seed;
    std::vector<int> values;
  };
  const Case cases[] = {
      {1, {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}},
      {0, {38, 7719, 21238, 2437, 8855, 11797, 8365, 32285, 10450, 30612}},
      {12345, {7584, 19164, 25795, 22125, 5828, 23405, 27477, 5413, 29072, 23404}},
      {4294967295u, {35, 29739, 3374, 11141, 31308, 7870, 5253, 2445, 26706, 3992}},
  };
  for (const auto& c : cases) {
    Sampler::seed(c.seed);
    std::vector<int> got;
    for (size_t i = 0; i < c.values.size(); ++i) got.push_back(Sampler::next());
    EXPECT_EQ(got, c.values) << "seed " << c.seed;
  }
}

TEST(SamplerGenerator, SeedSearchHelperIsRight) {
  // The helper below is what the boundary tests rely on.
  EXPECT_EQ(SeedForValue(0), 2708534849u);
  EXPECT_EQ(SeedForValue(32767), 4028364353u);
  for (int r : {0, 1, 2, 16383, 32766, 32767}) EXPECT_EQ(ValueAfter(SeedForValue(r)), r) << r;
}

TEST(SamplerGenerator, ValuesStayIn15Bits) {
  Sampler::seed(99);
  int lo = 32767, hi = 0;
  for (int i = 0; i < 200000; ++i) {
    int v = Sampler::next();
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 32767);
}

TEST(SamplerUni, RemainderOfOneValue) {
  Sampler::seed(1);
  EXPECT_EQ(Sampler::uni_sample(50), 41);
  EXPECT_EQ(Sampler::uni_sample(50), 18467 % 50);
  EXPECT_EQ(Sampler::uni_sample(7), 6334 % 7);
}

TEST(SamplerUni, OneTopicStillTakesOneValue) {
  Sampler::seed(1);
  EXPECT_EQ(Sampler::uni_sample(1), 0);
  EXPECT_EQ(Sampler::next(), 18467);
}

TEST(SamplerMult, TakesExactlyOneValue) {
  Sampler::seed(1);
  Sampler::mult_sample({1, 2, 3});
  EXPECT_EQ(Sampler::next(), 18467);
  Sampler::seed(1);
  EXPECT_EQ(Sampler::mult_sample({}), -1);
  EXPECT_EQ(Sampler::next(), 18467);
}

TEST(SamplerMult, BoundaryValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    int r;
    std::vector<double> p;
    int expected;
  };
  const Case cases[] = {
      {"value 0 picks element 0 even with weight 0", 0, {0, 1, 1}, 0},
      {"value 0 with positive first weight", 0, {2, 1}, 0},
      {"value 32767 picks the first index reaching the total", 32767, {1, 2, 0, 0}, 1},
      {"value 32767 with only the last weight", 32767, {0, 0, 5}, 2},
      {"value 32767 with equal weights", 32767, {1, 1, 1, 1}, 3},
      {"middle value splits halves", 16383, {1, 1}, 0},
      {"value just above the middle", 16384, {1, 1}, 1},
      {"one weight", 20000, {0.3}, 0},
      {"NaN weight gives the last index", 5, {1, nan, 1}, 2},
      {"NaN first weight gives the last index", 0, {nan, 1, 1}, 2},
      {"NaN with value 32767", 32767, {1, 1, nan}, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(MultWithValue(c.r, c.p), c.expected) << c.name;
}

TEST(SamplerMult, EveryGeneratorValue) {
  // Exhaustive over the 32768 values: all-zero weights always give 0, a
  // single weight gives 0, and elements of weight 0 are never drawn except
  // element 0 at value 0.
  for (int r = 0; r <= 32767; ++r) {
    ASSERT_EQ(MultWithValue(r, {0, 0, 0, 0}), 0) << r;
    ASSERT_EQ(MultWithValue(r, {7.5}), 0) << r;
    const int k = MultWithValue(r, {0, 3, 0, 1, 0, 0});
    if (r == 0) ASSERT_EQ(k, 0);
    else ASSERT_TRUE(k == 1 || k == 3) << r << " gave " << k;
  }
}

TEST(SamplerMult, FrequenciesMatchWeights) {
  // Chi-square goodness of fit with 4 classes (3 degrees of freedom); the
  // 0.1% critical value is 16.27. Unnormalised weights, as the sampler gets.
  const std::vector<double> w = {0.5, 1.0, 1.5, 2.0};
  const double total = 5.0;
  const int draws = 200000;
  Sampler::seed(2024);
  std::vector<int> count(w.size(), 0);
  for (int i = 0; i < draws; ++i) {
    int k = Sampler::mult_sample(w);
    ASSERT_GE(k, 0);
    ASSERT_LT(k, 4);
    ++count[k];
  }
  double chi2 = 0;
  for (size_t k = 0; k < w.size(); ++k) {
    const double e = draws * w[k] / total;
    chi2 += (count[k] - e) * (count[k] - e) / e;
  }
  EXPECT_LT(chi2, 16.27) << count[0] << " " << count[1] << " " << count[2] << " " << count[3];
}

TEST(SamplerUni, FrequenciesAreUniform) {
  // 10 topics, 9 degrees of freedom; the 0.1% critical value is 27.88.
  Sampler::seed(7);
  const int draws = 100000;
  std::vector<int> count(10, 0);
  for (int i = 0; i < draws; ++i) ++count[Sampler::uni_sample(10)];
  double chi2 = 0;
  for (int c : count) chi2 += (c - draws / 10.0) * (c - draws / 10.0) / (draws / 10.0);
  EXPECT_LT(chi2, 27.88);
}

}  // namespace
