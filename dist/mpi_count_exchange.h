// MpiCountExchange: the engine's count exchange over MPI_COMM_WORLD. The
// changes of a sweep are summed either densely (MPI_Allreduce of every
// count) or sparsely (MPI_Allgatherv of the nonzero changes as index and
// value pairs, each rank adding them all up), whichever moves fewer bytes;
// the ranks choose together from the number of nonzero changes of all of
// them. Both give the same integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/count_exchange.h"

namespace dist {

class MpiCountExchange : public engine::CountExchange {
 public:
  MpiCountExchange();

  void sum(int* values, size_t n) override;
  double sum_in_order(double value) override;
  uint64_t sum(uint64_t value) override;

  // What the count sums have cost so far, on this rank.
  struct Stats {
    long long sums = 0;       // calls of sum(values, n)
    long long dense = 0;      // of them summed densely
    double bytes = 0;         // bytes sent and received, by a ring collective's count
    double seconds = 0;       // wall time inside them, waiting for other ranks included
    double wait_seconds = 0;  // of it, the first collective of each sum: where the ranks
                              // line up, so mostly the wait for the slowest one
  };
  const Stats& stats() const { return stats_; }

 private:
  void sum_dense(int* values, size_t n);
  void sum_sparse(int* values, size_t n, const std::vector<long long>& nonzero);

  int ranks_ = 1;
  Stats stats_;
  std::vector<uint32_t> pairs_, gathered_;
};

}  // namespace dist
