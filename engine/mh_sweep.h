// The Metropolis-Hastings sampler of a term's topic (btm-cli train
// --sampler mh): O(1) per step in place of the exact sampler's O(K) per term.
//
// A term's chain starts at its current topic z and alternates two
// proposals; each is accepted with min(1, p(k') q(z) / (p(z) q(k'))), where
// p is the exact conditional weight (kernel::topic_weight_fraction) from the
// current counts with the term taken out, and q the probability that the
// proposal itself drew with:
//   word proposal    q(k) ~ (n_wk + beta) / (s_k + W beta) for one word w of
//                    the term, chosen uniformly: a mixture of w's alias
//                    table over its nonzero counts and one shared table of
//                    the beta / (s_k + W beta) part, or, for a word with
//                    counts in most topics, one table over all K topics;
//   corpus proposal  q(k) ~ n_k + alpha (n_k = n2[k] + n3[k] terms), one
//                    shared table over the K topics.
// The tables are built from a snapshot of the counts (n_wk, s_k and n_k
// as they were), which must stay unchanged while the tables are used: q is
// evaluated from that snapshot, so the correction is exact for the tables
// the proposals were drawn from even though the live counts move on.
//
// Rebuild policy: all tables at the start of every sweep, from the counts
// the sweep starts with. A sweep moves every term once, so older tables
// would propose from a distribution ever further from the target (more
// rejections), while building costs O(W K), a small part of a sweep's
// O(terms) steps; and tables that are a function of the counts at a sweep
// boundary make a run resumed from a saved state (labels and generators)
// continue exactly.
//
// Memory: a word with m nonzero counts takes 2 + 3m 32-bit cells (its
// mixture weight as a double, then per slot a 32-bit threshold, its topic
// and its alias's topic, so that a draw reads one place) when that is
// fewer than K, else K packed cells of kernel/alias_table.h over all
// topics: at most 4 bytes per topic. With the word's 32-bit offset that is
// no more than its row of counts (K padded to a multiple of 4) unless K is
// a multiple of 4 and the word has counts in at least a third of the
// topics; the two shared tables take a cell per topic, as the topics'
// pair and triple counts do. The per-topic values of q are computed from
// the snapshot's counts rather than kept.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/alias_table.h"
#include "kernel/huge_pages.h"
#include "kernel/mix_random.h"
#include "kernel/pipelined_sweep.h"
#include "kernel/term_weights.h"
#include "kernel/thread_pool.h"

namespace engine {

// The random values of step j of a term's chain: even steps propose from
// one of its words' tables (the word chosen uniformly), odd steps from the
// corpus table.
struct MhStep {
  int word;       // the proposing word, -1 for the corpus proposal
  uint64_t r;     // the table draw's random value
  double mix;     // the choice of a word's table or the shared one
  double accept;  // the acceptance's uniform number
};

inline MhStep draw_step(kernel::MixRandom& rng, const kernel::Term& t, int j) {
  // One 64-bit value gives the table draw 32 bits (its slot, then the bits
  // that decide between the slot and its alias) and the acceptance 32; a
  // word proposal takes a second one for the choice of the word (the high
  // part of 32 bits times the number of words) and of its table (the low
  // part, uniform as well).
  MhStep s;
  const uint64_t v = rng.next();
  s.r = v & 0xFFFFFFFF00000000u;
  s.accept = static_cast<double>(v & 0xFFFFFFFFu) * 0x1.0p-32;
  if (j % 2 == 0) {
    const uint64_t c = (rng.next() >> 32) * (t.c >= 0 ? 3 : 2);
    const uint64_t i = c >> 32;
    s.word = i == 0 ? t.a : i == 1 ? t.b : t.c;
    s.mix = static_cast<double>(c & 0xFFFFFFFFu) * 0x1.0p-32;
  } else {
    s.word = -1;
    s.mix = 0;
  }
  return s;
}

class MhTables {
 public:
  MhTables(int K, int W, double alpha, double beta);

  // Builds every table from the counts: cnt holds W rows of Kp ints (word
  // w's count in topic k at cnt[w * Kp + k]), n2 and n3 the pairs and
  // triples of each topic. The counts are read again by word_weight and
  // must not change until the next build. With a pool its threads share
  // the work.
  void build(const int* cnt, int Kp, const int* n2, const int* n3, kernel::ThreadPool* pool);

  // Word w's proposal drawn with the uniform 64-bit value r and the uniform
  // mix in [0, 1) (which chooses between a sparse table and the shared one).
  int draw_word(int w, uint64_t r, double mix) const {
    const uint32_t* t = pool_.data() + begin(w);
    const uint32_t size = end_[w] - begin(w);
    if (size == static_cast<uint32_t>(K_)) return static_cast<int>(layout_.draw(t, size, r));
    if (size != 0 && mix < sparse_share(t)) {
      const uint32_t m = (size - 2) / 3;
      const unsigned __int128 p = static_cast<unsigned __int128>(r) * m;
      const uint32_t* slot = t + 2 + 3 * static_cast<uint32_t>(p >> 64);
      const uint32_t u = static_cast<uint32_t>(static_cast<uint64_t>(p) >> 32);
      return static_cast<int>(u < slot[0] ? slot[1] : slot[2]);
    }
    return static_cast<int>(layout_.draw(beta_cells_.data(), K_, r));
  }
  // Brings into the cache what draw_word(w, r, ...) will read.
  void prefetch_word(int w, uint64_t r) const {
    const uint32_t* t = pool_.data() + begin(w);
    const uint32_t size = end_[w] - begin(w);
    if (size == static_cast<uint32_t>(K_)) {
      __builtin_prefetch(t + static_cast<uint32_t>((static_cast<unsigned __int128>(r) * size) >> 64));
    } else if (size != 0) {
      const uint32_t m = (size - 2) / 3;
      __builtin_prefetch(t);
      __builtin_prefetch(t + 2 + 3 * static_cast<uint32_t>((static_cast<unsigned __int128>(r) * m) >> 64));
    }
  }
  // Word w's proposal weight of topic k, up to a factor common to all k,
  // as a fraction.
  kernel::WeightFraction word_weight(int w, int k) const {
    return {static_cast<double>(cnt_[static_cast<size_t>(w) * Kp_ + k]) + beta_, den(k)};
  }
  void prefetch_word_weight(int w, int k) const {
    __builtin_prefetch(cnt_ + static_cast<size_t>(w) * Kp_ + k);
  }
  // The corpus proposal drawn with the uniform 64-bit value r, and its
  // weight of topic k (up to a factor).
  int draw_corpus(uint64_t r) const { return static_cast<int>(layout_.draw(corpus_cells_.data(), K_, r)); }
  kernel::WeightFraction corpus_weight(int k) const {
    return {static_cast<double>(n2_[k] + n3_[k]) + alpha_, 1.0};
  }
  // The topic that step s proposes, and the weight of topic k in the
  // proposal it draws from.
  int propose(const MhStep& s) const {
    return s.word >= 0 ? draw_word(s.word, s.r, s.mix) : draw_corpus(s.r);
  }
  kernel::WeightFraction proposal_weight(const MhStep& s, int k) const {
    return s.word >= 0 ? word_weight(s.word, k) : corpus_weight(k);
  }

  // The bytes the tables hold (not the counts they are built from).
  size_t bytes() const;
  // The most bytes they can hold for K topics and W words.
  static double max_bytes(int K, int W);

 private:
  uint32_t begin(int w) const { return w == 0 ? 0 : end_[w - 1]; }
  // s_k + W beta of the snapshot.
  double den(int k) const { return static_cast<double>(2 * n2_[k] + 3 * n3_[k]) + beta_w_; }
  static double sparse_share(const uint32_t* t) {
    double v;
    std::memcpy(&v, t, sizeof v);
    return v;
  }

  int K_, W_, Kp_ = 0;
  double alpha_, beta_, beta_w_;
  kernel::AliasLayout layout_;
  const int *cnt_ = nullptr, *n2_ = nullptr, *n3_ = nullptr;  // the snapshot
  std::vector<uint32_t> beta_cells_, corpus_cells_;
  std::vector<uint32_t> end_;  // word w's cells: pool_[begin(w), end_[w])
  kernel::HugePageVector<uint32_t> pool_;
};

// One sweep of the mh sampler over a sequence of terms: each term's topic
// after `steps` Metropolis-Hastings steps from its current one, with the
// term taken out of the counts; even steps propose from one of its words'
// tables (the word chosen uniformly), odd steps from the corpus table.
//
// Ops provides, for the terms in sweep order (i counts from 0):
//   bool next(Term& t)                      the next term, false at the end
//   int label(uint64_t i)                   term i's current topic
//   void move(uint64_t i, const Term& t, int k)  move term i from its topic
//                                           to topic k, in labels and counts
//   const int* row(int w)                   word w's live counts by topic
//   void topic_terms(int k, int& n2, int& n3)  topic k's pairs and triples
//   const TopicFactors& factors()           kept in step by move
// and in place of row(), for counts that are not held as rows:
//   View word_view(int w)                   word w's live counts: a View v
//                                           gives v.count(k) and brings
//                                           into the cache what that reads
//                                           with v.prefetch(k); View{} for
//                                           none. Valid until the counts
//                                           change.
//   void prefetch_word(int w)               bring into the cache what
//                                           word_view(w) reads
//
// The proposals do not depend on the chain, so they are drawn ahead, in a
// pipeline of three terms: for term i + 2 the random values are drawn and
// the table cells they will read prefetched; for term i + 1 the proposals
// are read from the tables and the counts they will need prefetched; term
// i runs its chain. The cache misses of different terms then overlap
// instead of following one another. Prefetching changes no value: the
// draws and every acceptance are the same as without it.
namespace mh_ops {

// The live counts of an Ops of mh_sweep_terms: its word_view() when it has
// one, else its rows.
struct RowView {
  const int* r = nullptr;
  int count(int k) const { return r[k]; }
  void prefetch(int k) const { __builtin_prefetch(r + k); }
};
template <class Ops>
auto word_view(Ops& ops, int w, int) -> decltype(ops.word_view(w)) {
  return ops.word_view(w);
}
template <class Ops>
RowView word_view(Ops& ops, int w, long) {
  return {ops.row(w)};
}
template <class Ops>
auto prefetch_word(Ops& ops, int w, int) -> decltype(ops.prefetch_word(w)) {
  ops.prefetch_word(w);
}
template <class Ops>
void prefetch_word(Ops&, int, long) {}

}  // namespace mh_ops

template <class Ops>
void mh_sweep_terms(Ops& ops, const MhTables& tables, int steps, kernel::MixRandom& rng) {
  struct Draw : MhStep {
    int topic;  // the proposed topic
  };
  struct Plan {
    kernel::Term t;
    std::vector<Draw> d;
  };
  using View = decltype(mh_ops::word_view(ops, 0, 0));
  Plan plans[3];
  for (Plan& p : plans) p.d.resize(steps);
  const kernel::TopicFactors& f = ops.factors();

  auto draw_randoms = [&](Plan& p) {
    for (int j = 0; j < steps; ++j) {
      Draw& d = p.d[j];
      static_cast<MhStep&>(d) = draw_step(rng, p.t, j);
      if (d.word >= 0) tables.prefetch_word(d.word, d.r);
    }
    mh_ops::prefetch_word(ops, p.t.a, 0);
    mh_ops::prefetch_word(ops, p.t.b, 0);
    if (p.t.c >= 0) mh_ops::prefetch_word(ops, p.t.c, 0);
  };
  auto draw_topics = [&](Plan& p, uint64_t i) {
    const View va = mh_ops::word_view(ops, p.t.a, 0), vb = mh_ops::word_view(ops, p.t.b, 0);
    const bool triple = p.t.c >= 0;
    const View vc = triple ? mh_ops::word_view(ops, p.t.c, 0) : View{};
    const int z = ops.label(i);
    va.prefetch(z);
    vb.prefetch(z);
    if (triple) vc.prefetch(z);
    for (int j = 0; j < steps; ++j) {
      Draw& d = p.d[j];
      d.topic = tables.propose(d);
      va.prefetch(d.topic);
      vb.prefetch(d.topic);
      if (triple) vc.prefetch(d.topic);
      if (d.word >= 0) {
        tables.prefetch_word_weight(d.word, d.topic);
        tables.prefetch_word_weight(d.word, z);
      }
    }
  };
  auto run = [&](Plan& p, uint64_t i) {
    const kernel::Term& t = p.t;
    const int z0 = ops.label(i);
    const bool triple = t.c >= 0;
    const View va = mh_ops::word_view(ops, t.a, 0), vb = mh_ops::word_view(ops, t.b, 0);
    const View vc = triple ? mh_ops::word_view(ops, t.c, 0) : View{};
    // The chain needs the counts without the term, which differ from the
    // live ones only in topic z0: there each row holds the term's words
    // once per place they take in it, and z0 one pair or triple more. The
    // counts are changed only when the term ends in another topic.
    const int da = 1 + (t.b == t.a) + (t.c == t.a);
    const int db = 1 + (t.a == t.b) + (t.c == t.b);
    const int dc = 1 + (t.a == t.c) + (t.b == t.c);
    int n2, n3;
    ops.topic_terms(z0, n2, n3);
    const kernel::TopicFactors::Factor without = f.factor_of(n2 - (triple ? 0 : 1), n3 - (triple ? 1 : 0));
    const double b = f.beta();
    auto weight = [&](int k) {
      if (k == z0)
        return kernel::topic_weight_fraction(without, b, va.count(k) - da, vb.count(k) - db,
                                             triple ? vc.count(k) - dc : -1);
      return kernel::topic_weight_fraction(f.factor(k), b, va.count(k), vb.count(k),
                                           triple ? vc.count(k) : -1);
    };
    int z = z0;
    kernel::WeightFraction pz = weight(z);
    for (const Draw& d : p.d) {
      const int k = d.topic;
      if (k == z) continue;
      const kernel::WeightFraction qz = tables.proposal_weight(d, z);
      const kernel::WeightFraction qk = tables.proposal_weight(d, k);
      const kernel::WeightFraction pk = weight(k);
      // Accepted with probability min(1, (pk qz) / (pz qk)), each weight a
      // fraction: the test multiplies out the denominators.
      if (d.accept * ((pz.num * pk.den) * (qk.num * qz.den)) < (pk.num * pz.den) * (qz.num * qk.den)) {
        z = k;
        pz = pk;
      }
    }
    if (z != z0) ops.move(i, t, z);
  };

  Plan* a = &plans[0];  // term i
  Plan* b = &plans[1];  // term i + 1
  Plan* c = &plans[2];  // term i + 2
  if (!ops.next(a->t)) return;
  draw_randoms(*a);
  bool has_b = ops.next(b->t);
  if (has_b) draw_randoms(*b);
  draw_topics(*a, 0);
  for (uint64_t i = 0;; ++i) {
    const bool has_c = has_b && ops.next(c->t);
    if (has_c) draw_randoms(*c);
    if (has_b) draw_topics(*b, i + 1);
    run(*a, i);
    if (!has_b) return;
    std::swap(a, b);
    std::swap(b, c);
    has_b = has_c;
  }
}

}  // namespace engine
