#include "engine/count_sync.h"

#include <algorithm>

namespace engine {

void CountSync::attach(CountExchange* exchange) {
  exchange_ = exchange;
  total_terms_ = exchange ? exchange->sum(terms_) : terms_;
}

bool CountSync::share_local(TopicCounts& counts) {
  if (!exchange_ || !local_) return false;
  local_ = false;
  // Kept counts of 0: the changes are all the counts.
  kept_.assign(counts.cnt.size() + 2 * counts.n2.size(), 0);
  exchange_changes(counts);
  return true;
}

void CountSync::begin_sweep(const TopicCounts& counts) {
  if (!exchange_) return;
  const size_t C = counts.cnt.size(), K = counts.n2.size();
  kept_.resize(C + 2 * K);
  std::copy(counts.cnt.begin(), counts.cnt.end(), kept_.begin());
  std::copy(counts.n2.begin(), counts.n2.end(), kept_.begin() + C);
  std::copy(counts.n3.begin(), counts.n3.end(), kept_.begin() + C + K);
}

bool CountSync::end_sweep(TopicCounts& counts) {
  if (!exchange_) return false;
  exchange_changes(counts);
  return true;
}

// The kept counts are turned into this trainer's changes in place and the
// counts back into the kept ones, so no second table is needed; then the
// summed changes are added.
void CountSync::exchange_changes(TopicCounts& counts) {
  kernel::HugePageVector<int>& cnt = counts.cnt;
  auto to_changes = [](int& now, int& kept) {
    kept = now - kept;
    now -= kept;
  };
  const size_t C = cnt.size(), K = counts.n2.size();
  for (size_t i = 0; i < C; ++i) to_changes(cnt[i], kept_[i]);
  for (size_t k = 0; k < K; ++k) {
    to_changes(counts.n2[k], kept_[C + k]);
    to_changes(counts.n3[k], kept_[C + K + k]);
  }
  exchange_->sum(kept_.data(), kept_.size());
  for (size_t i = 0; i < C; ++i) cnt[i] += kept_[i];
  for (size_t k = 0; k < K; ++k) {
    counts.n2[k] += kept_[C + k];
    counts.n3[k] += kept_[C + K + k];
  }
}

double CountSync::sum_in_order(double value) { return exchange_ ? exchange_->sum_in_order(value) : value; }

}  // namespace engine
