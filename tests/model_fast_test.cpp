// The estimation's fast update against its straightforward form: the
// weights of every update and the resulting model files must be identical.
#include <gtest/gtest.h>

#include <cstring>

#include "kernel/term_weights.h"
#include "src/model.h"
#include "src/sampler.h"
#include "synth/planted_corpus.h"
#include "tests/test_support.h"

using testing_support::read_file;
using testing_support::same_text;
using testing_support::TempDir;
using testing_support::write_file;

struct ModelAccess {
  static void load_and_init(Model& m, const std::string& corpus) {
    m.load_docs(corpus);
    m.model_init();
  }
  // One update in its straightforward form: a fresh weight vector from
  // compute_pz_b, a copy for Sampler::mult_sample. Checks on the way that
  // the shared kernel gives the same weights for the same counts.
  static void reference_update(Model& m, Biterm& bi, int& mismatches) {
    m.reset_biterm_topic(bi);
    Pvec<double> pz;
    m.compute_pz_b(bi, pz);
    std::vector<double> fast(m.factors->padded());
    const int* c1 = m.nwk_row(bi.get_wi());
    const int* c2 = m.nwk_row(bi.get_wj());
    if (bi.get_wz() == -1) kernel::pair_weights(*m.factors, c1, c2, fast.data());
    else kernel::triple_weights(*m.factors, c1, c2, m.nwk_row(bi.get_wz()), fast.data());
    std::vector<double> slow = pz.to_vector();
    if (std::memcmp(slow.data(), fast.data(), slow.size() * sizeof(double)) != 0) ++mismatches;
    m.assign_biterm_topic(bi, Sampler::mult_sample(slow));
  }
  static void assign(Model& m, size_t i, int k) { m.assign_biterm_topic(m.bs[i], k); }
  static void reset(Model& m, size_t i) { m.reset_biterm_topic(m.bs[i]); }
  static std::vector<double> weights(Model& m, size_t i) {
    Pvec<double> pz;
    m.compute_pz_b(m.bs[i], pz);
    return pz.to_vector();
  }
  static void save(Model& m, const std::string& prefix) { m.save_res(prefix); }
};

namespace {

TEST(ModelFastUpdate, SameWeightsAndSameFilesAsTheStraightforwardUpdate) {
  synth::PlantedConfig pc;
  pc.docs = 400;
  pc.vocab = 600;
  pc.topics = 8;
  pc.noise = 0.2;
  TempDir dir;
  write_file(dir / "corpus", synth::to_text(synth::make_planted(pc)));
  const int K = 50, W = 600, sweeps = 3;
  Model slow(K, W, 5, 0.1, sweeps, 100, false);
  testing::internal::CaptureStdout();
  Sampler::fix_init_seed(77);
  ModelAccess::load_and_init(slow, dir / "corpus");
  int mismatches = 0;
  for (int it = 0; it < sweeps; ++it)
    for (Biterm& bi : slow.bs) ModelAccess::reference_update(slow, bi, mismatches);
  ModelAccess::save(slow, dir.path() + "/slow.");
  Model whole(K, W, 5, 0.1, sweeps, 100, false);  // run's own sweeps
  whole.run(dir / "corpus", dir.path() + "/");
  testing::internal::GetCapturedStdout();
  Sampler::clear_init_seed();
  EXPECT_EQ(mismatches, 0);
  EXPECT_FALSE(read_file(dir / "slow.pw_z").empty());
  EXPECT_EQ(read_file(dir / "slow.pz"), read_file(dir / "k50.pz"));
  EXPECT_TRUE(same_text(read_file(dir / "slow.pw_z"), read_file(dir / "k50.pw_z")));
}

// The conditional worked out by hand on a small state: K = 2, W = 3,
// alpha = 1, beta = 0.5, the corpus "0 1", "1 2", "0 1 2" with its six terms
// in order (0,1) | (1,2) | (0,1) (0,2) (0,1,2) (1,2), given the topics
// 0 1 0 1 0 1.
TEST(ModelConditional, WeightsOfAPairAndATripleWorkedByHand) {
  TempDir dir;
  write_file(dir / "corpus", "0 1\n1 2\n0 1 2\n");
  struct Case {
    const char* name;
    size_t term;  // the term taken out and weighed
    double w0, w1;
  };
  // N = 6 terms, so pk's denominator is alpha * K + N = 8; beta * W = 1.5.
  const Case cases[] = {
      // Without the triple, topic 0 holds (0,1) (0,1): s = 4, counts 2 2 0;
      // topic 1 holds (1,2) (0,2) (1,2): s = 6, counts 1 2 3.
      {"triple", 4, (3.0 / 8) * (2.5 / 5.5) * (2.5 / 6.5) * (0.5 / 7.5),
       (4.0 / 8) * (1.5 / 7.5) * (2.5 / 8.5) * (3.5 / 9.5)},
      // Without the first pair, topic 0 holds (0,1) (0,1,2): s = 5, counts
      // 2 2 1; topic 1 as above.
      {"pair", 0, (3.0 / 8) * (2.5 / 6.5) * (2.5 / 7.5), (4.0 / 8) * (1.5 / 7.5) * (2.5 / 8.5)},
  };
  for (const Case& c : cases) {
    Model m(2, 3, 1.0, 0.5, 0, 1, false);
    testing::internal::CaptureStdout();
    m.load_docs(dir / "corpus");
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(m.bs.size(), 6u);
    for (size_t i = 0; i < 6; ++i) ModelAccess::assign(m, i, static_cast<int>(i % 2));
    ModelAccess::reset(m, c.term);
    std::vector<double> w = ModelAccess::weights(m, c.term);
    ASSERT_EQ(w.size(), 2u) << c.name;
    EXPECT_DOUBLE_EQ(w[0], c.w0) << c.name;
    EXPECT_DOUBLE_EQ(w[1], c.w1) << c.name;
  }
}

// The seed whose first generator value is r: the state after the step is
// r << 16, and the step state * 214013 + 2531011 is inverted modulo 2^32.
uint32_t seed_for_value(int r) {
  uint32_t a = 214013u, inv = a;
  for (int i = 0; i < 5; ++i) inv *= 2u - a * inv;  // Newton: a * inv == 1 mod 2^32
  return ((static_cast<uint32_t>(r) << 16) - 2531011u) * inv;
}

// The kernel's draw and Sampler::mult_sample agree for every generator
// value on weights with zeros, ties, tiny and single weights.
TEST(ModelFastUpdate, KernelDrawEqualsMultSampleForEveryGeneratorValue) {
  const std::vector<std::vector<double>> cases = {
      {0.0, 1.0, 0.0, 2.0, 0.0}, {3.0},     {1e-9, 1.0, 1e-9},
      {0.25, 0.25, 0.25, 0.25},  {0, 0, 0}, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}};
  for (const auto& w : cases) {
    for (int r = 0; r <= 32767; ++r) {
      Sampler::seed(seed_for_value(r));
      int slow = Sampler::mult_sample(w);
      std::vector<double> prefix = w;
      int fast = kernel::draw_topic(prefix.data(), static_cast<int>(w.size()), r);
      ASSERT_EQ(fast, slow) << "r=" << r << " weights " << w.size();
    }
  }
}

}  // namespace
