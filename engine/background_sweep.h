// The sampler of a run with a background topic (train --background). Topic
// 0's word distribution is fixed to the corpus's word frequencies, pb; every
// other topic is sampled as usual, and every word of a term in one of them
// comes either from that topic or, with the fixed share lambda
// (TrainConfig::background_share), from the background:
//   p(term, z = 0)  ∝ pk_0 · Π_i pb(w_i)
//   p(term, z = k)  ∝ pk_k · Π_i (lambda pb(w_i) + (1 - lambda) p(w_i|k))
// Each sweep draws a term's topic from that sum over which of its words are
// the background's, then for each word whether it is: a generic word, which
// every topic would otherwise have to hold, goes to the background, and the
// topics keep the words that tell them apart. lambda is a setting, not
// learned: the background is the corpus's own frequencies, which hold every
// topic's words as well, so a topic that keeps its share of generic words
// explains them about as well as the background does, and a learned share
// falls towards 0 (measured: from 0.5 planted to 0.04).
//
// Labels and counts. A term's label holds its topic and which of its words
// came from the background: z + K * mask, bit i of mask for word i (a, b,
// c); a term of topic 0 has mask 0. A background word is counted in no
// topic's row, and its topic's n2 and n3 take it out of the topic's words
// while keeping its terms: a pair with s background words counts 1 + s in
// n2 and -s in n3, a triple s in n2 and 1 - s in n3. Then n2 + n3 is still
// the topic's terms and 2 n2 + 3 n3 the words its row counts, which is all
// that p(z), p(w|z) and the sums of several threads or processes use.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/mh_sweep.h"
#include "kernel/mix_random.h"
#include "kernel/pipelined_sweep.h"

namespace engine {

// Masks of up to three words: labels take values below kSwitchMasks * K.
constexpr int kSwitchMasks = 8;

// The background's share when none is given.
constexpr double kDefaultBackgroundShare = 0.35;

inline int switched_topic(uint32_t label, int K) {
  return static_cast<int>(label % static_cast<uint32_t>(K));
}
inline int switched_mask(uint32_t label, int K) {
  return static_cast<int>(label / static_cast<uint32_t>(K));
}
inline uint32_t switched_label(int z, int mask, int K) { return static_cast<uint32_t>(z + K * mask); }

// True when `mask` names only words that term t has, and none in topic 0.
inline bool valid_switch(const kernel::Term& t, int z, int mask) {
  return mask >= 0 && mask < (t.c >= 0 ? 8 : 4) && (z != 0 || mask == 0);
}

// The words that a term of topic k with background words `mask` has in
// topic k's row.
inline int topic_words(const kernel::Term& t, int mask) {
  const int n = t.c >= 0 ? 3 : 2;
  int in_topic = n;
  for (int i = 0; i < n; ++i) in_topic -= (mask >> i) & 1;
  return in_topic;
}

// Adds d to the counts of term t in topic k with background words `mask`.
template <class Counts>
void add_switched(Counts& c, const kernel::Term& t, int k, int mask, int d) {
  const int w[3] = {t.a, t.b, t.c};
  const bool triple = t.c >= 0;
  int s = 0;
  for (int i = 0; i < (triple ? 3 : 2); ++i) {
    if ((mask >> i) & 1) ++s;
    else c.add_word(w[i], k, d);
  }
  if (triple) {
    c.n2[k] += d * s;
    c.n3[k] += d * (1 - s);
  } else {
    c.n2[k] += d * (1 + s);
    c.n3[k] -= d * s;
  }
}

// (1 - lambda) / (topic k's words + W beta) for every topic k, the factor
// of its p(w|z) in a word's weight, kept in step with the counts by
// update(k) after each change of topic k.
class TopicScales {
 public:
  template <class Ops>
  TopicScales(const Ops& ops, int K, int W, double beta, double lambda)
      : scale_(static_cast<size_t>(K)), beta_w_(W * beta), lambda_(lambda) {
    for (int k = 0; k < K; ++k) update(ops, k);
  }
  template <class Ops>
  void update(const Ops& ops, int k) {
    int n2, n3;
    ops.topic_terms(k, n2, n3);
    scale_[k] = (1 - lambda_) / (2.0 * n2 + 3.0 * n3 + beta_w_);
  }
  const double* data() const { return scale_.data(); }

 private:
  std::vector<double> scale_;
  double beta_w_, lambda_;
};

// Which of a term's n words came from the background, drawn in topic z:
// word j's lambda pb(w_j) against (1 - lambda) p(w_j|z), from its count
// counts[j] in z and z's scale. Bit j of the result is set for the
// background.
template <class Uniform>
int draw_sources(const double from_bg[3], const int counts[3], int n, double beta, double scale,
                 Uniform&& uniform) {
  int mask = 0;
  for (int j = 0; j < n; ++j) {
    const double from_topic = (counts[j] + beta) * scale;
    if (uniform() * (from_bg[j] + from_topic) < from_bg[j]) mask |= 1 << j;
  }
  return mask;
}

// A term's words' background weights: lambda pb(w_i) for each word (a
// pair's third is unused), and pb(a) pb(b) pb(c) (pb(a) pb(b) for a pair),
// the term's weight in topic 0 less that topic's pk.
struct TermBackground {
  double from_bg[3];
  double whole;

  TermBackground(const kernel::Term& t, const double* pb, double lambda) {
    const double ba = pb[t.a], bb = pb[t.b], bc = t.c >= 0 ? pb[t.c] : 1.0;
    from_bg[0] = lambda * ba;
    from_bg[1] = lambda * bb;
    from_bg[2] = lambda * bc;
    whole = ba * bb * bc;
  }
};

// Takes term i out of the counts and its topic's scale; its topic before.
template <class Ops>
int take_out(Ops& ops, TopicScales& scales, uint64_t i, const kernel::Term& t) {
  const int z0 = switched_topic(ops.label(i), ops.factors().topics());
  ops.remove(i, t);
  scales.update(ops, z0);
  return z0;
}

// One sweep over a sequence of terms. Ops provides, for the terms in sweep
// order (i counts from 0):
//   bool next(Term& t)                      the next term, false at the end
//   void remove(uint64_t i, const Term& t)  take term i out of the counts
//   uint32_t label(uint64_t i)              term i's label
//   void insert(uint64_t i, const Term& t, uint32_t label)  give it `label`
//                                           and count it so
//   const int* row(int w)                   word w's live counts by topic,
//                                           valid for three words at a time
//                                           until the counts change
//   void topic_terms(int k, int& n2, int& n3)  topic k's n2 and n3
//   const TopicFactors& factors()           pk in step with the counts
//   double uniform()                        the next uniform in [0, 1)
// `pb` holds the background's W values, `lambda` is its share, and
// `weights` K values of scratch.
template <class Ops>
void background_sweep_terms(Ops& ops, const double* pb, int W, double beta, double lambda,
                            std::vector<double>& weights) {
  const int K = ops.factors().topics();
  TopicScales scales(ops, K, W, beta, lambda);
  weights.resize(static_cast<size_t>(K));
  kernel::Term t;
  for (uint64_t i = 0; ops.next(t); ++i) {
    take_out(ops, scales, i, t);
    const bool triple = t.c >= 0;
    const TermBackground bg(t, pb, lambda);
    const double la = bg.from_bg[0], lb = bg.from_bg[1], lc = bg.from_bg[2];
    const double* pk = ops.factors().pk();
    const double* s = scales.data();
    const int* ra = ops.row(t.a);
    const int* rb = ops.row(t.b);
    const int* rc = triple ? ops.row(t.c) : nullptr;
    double* p = weights.data();
    // The weights first, in loops the compiler vectorizes; then their sum.
    if (triple) {
      for (int k = 1; k < K; ++k)
        p[k] = pk[k] * (la + (ra[k] + beta) * s[k]) * (lb + (rb[k] + beta) * s[k]) *
               (lc + (rc[k] + beta) * s[k]);
    } else {
      for (int k = 1; k < K; ++k)
        p[k] = pk[k] * (la + (ra[k] + beta) * s[k]) * (lb + (rb[k] + beta) * s[k]);
    }
    p[0] = pk[0] * bg.whole;
    double total = 0;
    for (int k = 0; k < K; ++k) total += p[k];
    double u = ops.uniform() * total;
    int z = 0;
    while (z < K - 1 && (u -= p[z]) >= 0) ++z;
    int mask = 0;
    if (z != 0) {
      const int counts[3] = {ra[z], rb[z], triple ? rc[z] : 0};
      mask = draw_sources(bg.from_bg, counts, triple ? 3 : 2, beta, s[z], [&] { return ops.uniform(); });
    }
    ops.insert(i, t, switched_label(z, mask, K));
    scales.update(ops, z);
  }
}

// The same sweep with the mh sampler's chain in place of the exact draw of
// a term's topic: `steps` Metropolis-Hastings steps from its current topic,
// proposed as mh_sweep_terms proposes them (draw_step) and accepted by the
// weights above; then its words' draws from the topic reached. A weight
// reads a few counts, so a term costs the same at any K. Ops provides
// word_view(w) (see mh_sweep_terms) in place of row(w).
template <class Ops>
void background_mh_terms(Ops& ops, const MhTables& tables, int steps, kernel::MixRandom& rng,
                         const double* pb, int W, double beta, double lambda) {
  const int K = ops.factors().topics();
  TopicScales scales(ops, K, W, beta, lambda);
  const double* scale = scales.data();
  kernel::Term t;
  for (uint64_t i = 0; ops.next(t); ++i) {
    const int z0 = take_out(ops, scales, i, t);
    const bool triple = t.c >= 0;
    const TermBackground bg(t, pb, lambda);
    const double la = bg.from_bg[0], lb = bg.from_bg[1], lc = bg.from_bg[2];
    const double* pk = ops.factors().pk();
    const auto view_a = ops.word_view(t.a), view_b = ops.word_view(t.b);
    const auto view_c = triple ? ops.word_view(t.c) : decltype(view_a){};
    auto weight = [&](int k) {
      if (k == 0) return pk[0] * bg.whole;
      const double s = scale[k];
      double p = pk[k] * (la + (view_a.count(k) + beta) * s) * (lb + (view_b.count(k) + beta) * s);
      if (triple) p *= lc + (view_c.count(k) + beta) * s;
      return p;
    };
    int z = z0;
    double pz = weight(z);
    for (int j = 0; j < steps; ++j) {
      const MhStep step = draw_step(rng, t, j);
      const int k = tables.propose(step);
      if (k == z) continue;
      const kernel::WeightFraction qz = tables.proposal_weight(step, z);
      const kernel::WeightFraction qk = tables.proposal_weight(step, k);
      // Accepted with probability min(1, (p_k q_z) / (p_z q_k)), each q a
      // fraction: the test multiplies out the denominators.
      const double p = weight(k);
      if (step.accept * (pz * qz.den * qk.num) < p * qz.num * qk.den) {
        z = k;
        pz = p;
      }
    }
    int mask = 0;
    if (z != 0) {
      const int counts[3] = {view_a.count(z), view_b.count(z), triple ? view_c.count(z) : 0};
      mask = draw_sources(bg.from_bg, counts, triple ? 3 : 2, beta, scale[z],
                          [&] { return rng.uniform(); });
    }
    ops.insert(i, t, switched_label(z, mask, K));
    scales.update(ops, z);
  }
}

}  // namespace engine
