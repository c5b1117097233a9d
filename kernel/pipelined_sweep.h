// One Gibbs sweep over a sequence of terms, software-pipelined.
//
// While the current term's prefix sums are formed (a serial chain of
// additions), the next term's weights are computed from the counts without
// the current term (vector divisions), so the two overlap. Only the current
// term's new topic k changes those counts, so afterwards the next term's
// weight for k alone is recomputed. Every weight and every draw is the one
// the plain order (remove, weigh, draw, add back; term after term) gives.
#pragma once

#include <cstdint>
#include <utility>

#include "kernel/term_weights.h"

namespace kernel {

struct Term {
  int a, b, c;  // word ids, ascending; c = -1 for a pair
};

namespace pipelined_ops {

// An Ops's last say on a term's weights once they are computed from the
// counts (void fix_weights(const Term& t, double* w): a topic whose word
// distribution is fixed sets its own weight); without one, none.
template <class Ops>
auto fix_weights(Ops& ops, const Term& t, double* w, int) -> decltype(ops.fix_weights(t, w)) {
  ops.fix_weights(t, w);
}
template <class Ops>
void fix_weights(Ops&, const Term&, double*, long) {}

}  // namespace pipelined_ops

// Ops provides, for the terms in sweep order (i counts from 0):
//   bool next(Term& t)                      the next term, false at the end
//   void remove(uint64_t i, const Term& t)  take term i out of the counts
//   void insert(uint64_t i, const Term& t, int k)  give it topic k, count it
//   const int* row(int w)                   word w's padded row of counts
//   const TopicFactors& factors()           kept in step by remove/insert
//   int random()                            the next generator value
// and may provide fix_weights (see above), called on every term's weights
// from the counts they are drawn from.
// wa and wb hold factors().padded() doubles each.
template <class Ops>
void pipelined_sweep(Ops& ops, double* wa, double* wb) {
  const TopicFactors& f = ops.factors();
  const int K = f.topics();
  auto row3 = [&](const Term& t) { return t.c >= 0 ? ops.row(t.c) : nullptr; };
  Term cur, nxt;
  if (!ops.next(cur)) return;
  ops.remove(0, cur);
  if (cur.c < 0) pair_weights(f, ops.row(cur.a), ops.row(cur.b), wa);
  else triple_weights(f, ops.row(cur.a), ops.row(cur.b), ops.row(cur.c), wa);
  pipelined_ops::fix_weights(ops, cur, wa, 0);
  for (uint64_t i = 0;; ++i) {
    if (!ops.next(nxt)) {
      ops.insert(i, cur, draw_topic(wa, K, ops.random()));
      return;
    }
    ops.remove(i + 1, nxt);
    weights_with_prefix(f, ops.row(nxt.a), ops.row(nxt.b), row3(nxt), wb, wa);
    const int k = search_prefix(wa, K, ops.random());
    ops.insert(i, cur, k);
    wb[k] = topic_weight(f, k, ops.row(nxt.a)[k], ops.row(nxt.b)[k], nxt.c >= 0 ? ops.row(nxt.c)[k] : -1);
    pipelined_ops::fix_weights(ops, nxt, wb, 0);
    std::swap(wa, wb);
    cur = nxt;
  }
}

}  // namespace kernel
