// The pieces of the mh sampler: alias tables draw as their weights say, a
// term's Metropolis-Hastings chain has the exact conditional as its
// distribution even with tables built from other (stale) counts, and the
// tables take no more memory than the counts.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/mh_sweep.h"
#include "kernel/alias_table.h"
#include "kernel/mix_random.h"
#include "kernel/term_walk.h"
#include "kernel/term_weights.h"
#include "synth/planted_corpus.h"

namespace {

// Pearson's statistic of `observed` draws against the probabilities
// `expected`, the entries expected fewer than 5 times pooled into one, and
// its degrees of freedom.
struct ChiSquare {
  double stat = 0;
  int df = 0;
};

ChiSquare chi_square(const std::vector<long>& observed, const std::vector<double>& expected, long n) {
  ChiSquare c;
  double pooled_obs = 0, pooled_exp = 0;
  int bins = 0;
  for (size_t i = 0; i < observed.size(); ++i) {
    const double e = expected[i] * n;
    if (e < 5) {
      pooled_obs += observed[i];
      pooled_exp += e;
      continue;
    }
    c.stat += (observed[i] - e) * (observed[i] - e) / e;
    ++bins;
  }
  if (pooled_exp >= 5) {
    c.stat += (pooled_obs - pooled_exp) * (pooled_obs - pooled_exp) / pooled_exp;
    ++bins;
  }
  c.df = std::max(1, bins - 1);
  return c;
}

// A bound that a true fit exceeds with negligible probability: the mean
// plus eight standard deviations.
double generous_bound(int df) { return df + 8 * std::sqrt(2.0 * df); }

struct AliasCase {
  const char* name;
  std::vector<double> weights;
};

class AliasTable : public testing::TestWithParam<AliasCase> {};

TEST_P(AliasTable, DrawsMatchTheWeights) {
  const std::vector<double>& w = GetParam().weights;
  const uint32_t m = static_cast<uint32_t>(w.size());
  for (uint32_t max_entries : {m, 1000u, 65536u}) {  // 22 and 16 threshold bits as well
    kernel::AliasLayout layout(max_entries);
    kernel::AliasBuilder b;
    b.build(w.data(), m);
    std::vector<uint32_t> cells(m);
    b.pack(layout, cells.data());
    kernel::MixRandom rng(17);
    const long n = 400000;
    std::vector<long> seen(m, 0);
    for (long i = 0; i < n; ++i) {
      const uint32_t k = layout.draw(cells.data(), m, rng.next());
      ASSERT_LT(k, m);
      ++seen[k];
    }
    double total = 0;
    for (double x : w) total += x;
    std::vector<double> p(m);
    for (uint32_t i = 0; i < m; ++i) {
      p[i] = w[i] / total;
      if (w[i] == 0) {
        EXPECT_EQ(seen[i], 0) << "entry " << i << " has weight 0";
      }
    }
    const ChiSquare c = chi_square(seen, p, n);
    EXPECT_LT(c.stat, generous_bound(c.df)) << "df " << c.df << ", " << max_entries << " entries at most";
  }
}

std::vector<double> mixed_weights() {
  std::vector<double> w;
  kernel::MixRandom r(5);
  for (int i = 0; i < 50; ++i) w.push_back(r.uniform() * r.uniform());
  w[7] = 0;
  return w;
}

INSTANTIATE_TEST_SUITE_P(Weights, AliasTable,
                         testing::Values(AliasCase{"single_entry", {2.5}}, AliasCase{"two_equal", {1, 1}},
                                         AliasCase{"mixed", mixed_weights()},
                                         AliasCase{"very_skewed", {1e6, 1, 0, 1e-3, 3e4, 0, 1e-9, 50}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A word's counts by topic (K_ topics, padded to Kp).
constexpr int K_ = 12, Kp_ = kernel::padded_topics(K_), W_ = 4;
using Rows = std::vector<int>;

// A sweep's operations over a corpus of one term: the other terms' counts
// stay fixed, and the term is counted in its current topic z on top of them.
struct OneTerm {
  kernel::Term term;
  Rows counts;              // the others' counts plus the term in topic z
  std::vector<int> n2, n3;  // the same for the topics' pairs and triples
  kernel::TopicFactors f;   // in step with n2 and n3
  int z = 0;
  bool visited = false;

  OneTerm(kernel::Term t, const Rows& others, const std::vector<int>& p2, const std::vector<int>& p3,
          const kernel::TopicFactors& f_others)
      : term(t), counts(others), n2(p2), n3(p3), f(f_others) {
    count(z, +1);
  }
  void count(int k, int d) {
    for (int w : {term.a, term.b, term.c})
      if (w >= 0) counts[w * Kp_ + k] += d;
    (term.c >= 0 ? n3 : n2)[k] += d;
    f.update(k, n2[k], n3[k]);
  }
  bool next(kernel::Term& t) {
    if (visited) return false;
    visited = true;
    t = term;
    return true;
  }
  int label(uint64_t) const { return z; }
  void move(uint64_t, const kernel::Term&, int k) {
    count(z, -1);
    z = k;
    count(z, +1);
  }
  const int* row(int w) { return counts.data() + w * Kp_; }
  void topic_terms(int k, int& pairs, int& triples) const {
    pairs = n2[k];
    triples = n3[k];
  }
  const kernel::TopicFactors& factors() { return f; }
};

// Word 0 has counts in every topic (a table over all topics), word 1 in two
// (a sparse table with the shared one), word 2 in none (the shared table
// only). The tables are built from counts unlike the live ones, as they
// are after a sweep has moved on; the chain must still follow the live
// conditional.
TEST(MhChain, ATermsTopicFollowsTheExactConditional) {
  Rows stale(W_ * Kp_, 0), live(W_ * Kp_, 0);
  std::vector<int> stale_n2(K_), stale_n3(K_), n2(K_), n3(K_);
  for (int k = 0; k < K_; ++k) {
    stale[0 * Kp_ + k] = 1 + (k * 7) % 5;
    stale_n2[k] = 3 + k;
    stale_n3[k] = 2 + (k * 5) % 7;
    live[0 * Kp_ + k] = 1 + (k * 3) % 4;
    live[1 * Kp_ + k] = k % 3 == 0 ? 5 : 0;
    live[2 * Kp_ + k] = k == 4 ? 6 : k % 4;
    live[3 * Kp_ + k] = (k * k) % 6;
    n2[k] = 10 + (k * 11) % 9;
    n3[k] = 4 + (k * 3) % 5;
  }
  stale[1 * Kp_ + 2] = 8;
  stale[1 * Kp_ + 9] = 1;
  const double alpha = 0.5, beta = 0.1;
  uint64_t N = 0;
  for (int k = 0; k < K_; ++k) N += n2[k] + n3[k];
  kernel::TopicFactors f(K_, W_, alpha, beta, N + 1);
  for (int k = 0; k < K_; ++k) f.update(k, n2[k], n3[k]);
  engine::MhTables tables(K_, W_, alpha, beta);
  tables.build(stale.data(), Kp_, stale_n2.data(), stale_n3.data(), nullptr);

  struct Case {
    kernel::Term term;
    int steps;
  } cases[] = {{{0, 1, -1}, 1}, {{0, 1, -1}, 2}, {{1, 2, 3}, 3}, {{0, 2, 2}, 8}};
  for (const Case& c : cases) {
    std::vector<double> exact(K_);
    double total = 0;
    for (int k = 0; k < K_; ++k) {
      exact[k] = kernel::topic_weight(f, k, live[c.term.a * Kp_ + k], live[c.term.b * Kp_ + k],
                                      c.term.c >= 0 ? live[c.term.c * Kp_ + k] : -1);
      total += exact[k];
    }
    for (double& e : exact) e /= total;
    // The topic after each of n sweeps, the term's chain continuing from
    // one sweep to the next.
    const long n = 300000;
    OneTerm ops(c.term, live, n2, n3, f);
    std::vector<long> tally(K_, 0);
    kernel::MixRandom rng(99);
    for (long v = 0; v < n; ++v) {
      ops.visited = false;
      engine::mh_sweep_terms(ops, tables, c.steps, rng);
      ++tally[ops.z];
    }
    double tv = 0;  // total variation distance
    for (int k = 0; k < K_; ++k) tv += std::abs(static_cast<double>(tally[k]) / n - exact[k]) / 2;
    EXPECT_LT(tv, 0.01) << "term (" << c.term.a << "," << c.term.b << "," << c.term.c << "), " << c.steps
                        << " steps";
  }
}

// The counts of a planted corpus with every term in a random topic.
struct RandomCounts {
  std::vector<int> cnt, n2, n3;
  int Kp;
};

RandomCounts random_counts(const synth::PlantedConfig& pc, int K) {
  const synth::PlantedCorpus planted = synth::make_planted(pc);
  RandomCounts c{{}, std::vector<int>(K), std::vector<int>(K), kernel::padded_topics(K)};
  c.cnt.assign(static_cast<size_t>(pc.vocab) * c.Kp, 0);
  kernel::MixRandom rng(3);
  for (const auto& d : planted.docs)
    kernel::for_each_term(d.data(), static_cast<int>(d.size()), 15, [&](int a, int b, int t) {
      const int k = static_cast<int>(rng.below(K));
      for (int w : {a, b, t})
        if (w >= 0) ++c.cnt[static_cast<size_t>(w) * c.Kp + k];
      ++(t >= 0 ? c.n3 : c.n2)[k];
    });
  return c;
}

// From many words that each appear in a few topics to every word in every
// topic: the tables never take more bytes than the counts.
TEST(MhTables, TakeNoMoreMemoryThanTheCounts) {
  struct Case {
    int K, vocab, docs;
  } cases[] = {{6, 300, 2000},    {50, 2000, 3000},   {50, 100, 3000},
               {300, 3000, 2000}, {1000, 5000, 1000}, {7, 50, 500}};
  for (const Case& c : cases) {
    synth::PlantedConfig pc;
    pc.vocab = c.vocab;
    pc.docs = c.docs;
    pc.topics = 5;
    pc.noise = 0.2;
    const RandomCounts counts = random_counts(pc, c.K);
    engine::MhTables tables(c.K, c.vocab, 1.0, 0.1);
    tables.build(counts.cnt.data(), counts.Kp, counts.n2.data(), counts.n3.data(), nullptr);
    const size_t count_bytes = (counts.cnt.size() + counts.n2.size() + counts.n3.size()) * sizeof(int);
    EXPECT_LE(tables.bytes(), count_bytes) << "K " << c.K << ", W " << c.vocab;
    EXPECT_LE(static_cast<double>(tables.bytes()), engine::MhTables::max_bytes(c.K, c.vocab));
  }
}

}  // namespace
