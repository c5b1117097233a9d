// CountSync: what a trainer that is one of several (each holding a share
// of the documents) does with its CountExchange so that all of them sample
// from the same counts: the counts of all shares once the labels are set,
// then after every sweep the counts it started from plus the changes of
// every share's sweep. Alone (no exchange) every step leaves the counts as
// they are and the totals are the trainer's own.
//
// The exchange sums one array per call: the word rows' cells, then n2,
// then n3 (TopicCounts' layout). Every trainer must make the same calls in
// the same order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/count_exchange.h"
#include "engine/topic_counts.h"

namespace engine {

class CountSync {
 public:
  // For a trainer of `terms` terms, alone until attach().
  explicit CountSync(uint64_t terms) : terms_(terms), total_terms_(terms) {}

  // Joins the trainers of `exchange` (null: alone again). With an exchange
  // this is a sum over all of them, for the number of all their terms.
  void attach(CountExchange* exchange);
  bool joined() const { return exchange_ != nullptr; }

  // The counts were just made from this trainer's own labels (initialize(),
  // read_state()). They are summed by the next share_local(), not at once,
  // so that a trainer whose state cannot be read does not leave the others
  // waiting in a sum.
  void counts_are_local() { local_ = true; }
  // When joined and the counts are this trainer's own: replaces them with
  // the counts of all shares. True when the counts changed.
  bool share_local(TopicCounts& counts);

  // When joined: keeps the counts that a sweep starts from.
  void begin_sweep(const TopicCounts& counts);
  // When joined: the counts that the sweep started from plus the changes of
  // every trainer's sweep. True when the counts changed.
  bool end_sweep(TopicCounts& counts);

  // When joined: replaces each of the n values with its sum over every
  // trainer (alone they stay).
  void sum_values(int* values, size_t n) {
    if (exchange_) exchange_->sum(values, n);
  }
  // The sum of every trainer's `value`, added in trainer order (the same
  // bits on each); alone the value itself.
  double sum_in_order(double value);
  // The terms of all shares.
  uint64_t total_terms() const { return total_terms_; }

 private:
  void exchange_changes(TopicCounts& counts);

  CountExchange* exchange_ = nullptr;
  uint64_t terms_, total_terms_;
  bool local_ = false;
  // The counts at the start of a sweep in the exchange's layout, which
  // become this trainer's changes and then everyone's.
  std::vector<int> kept_;
};

}  // namespace engine
