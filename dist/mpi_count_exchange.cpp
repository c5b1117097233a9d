/*
 * Replaces each rank's array of integers by the elementwise total over all ranks, and also sums
 * single values. The array sum first gathers every rank's number of nonzeros; that result both
 * picks sum_dense or sum_sparse and lays out the receive buffer of the latter. All ranks must pass
 * the same n, or they could enter different collectives.
 */
#include "dist/mpi_count_exchange.h"

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "dist/mpi_comm.h"

namespace dist {

MpiCountExchange::MpiCountExchange() { MPI_Comm_size(MPI_COMM_WORLD, &ranks_); }

void MpiCountExchange::sum(int* values, size_t n) {
  const auto start = std::chrono::steady_clock::now();
  long long nonzero = 0;
  for (size_t i = 0; i < n; ++i) nonzero += values[i] != 0;
  const std::vector<long long> counts = gather_all_ll(nonzero);
  stats_.wait_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  long long total = 0;
  for (long long c : counts) total += c;
  // A ring collective moves about 2 (R-1)/R of its result per rank, both
  // ways: n counts of 4 bytes twice over (reduce-scatter, then allgather)
  // for the dense sum, the 8-byte pairs of all ranks for the sparse one.
  const double ring = 2.0 * (ranks_ - 1) / ranks_;
  const double dense_bytes = ring * 2.0 * 4.0 * static_cast<double>(n);
  const double sparse_bytes = ring * 8.0 * static_cast<double>(total);
  // Indices travel as uint32_t, and MPI_Allgatherv takes its counts and displacements as int, in
  // words, two to a pair.
  const bool sparse_fits = n <= UINT32_MAX && 2 * total <= INT_MAX;
  // The ring factor cancels, so pairs win when all ranks together hold fewer than n nonzeros: with
  // 4 ranks and n = 1000, dense moves 12000 bytes and 900 nonzeros move 10800. A tie, as with a
  // single rank, goes dense.
  if (sparse_fits && sparse_bytes < dense_bytes) {
    sum_sparse(values, n, counts);
    stats_.bytes += sparse_bytes;
  } else {
    sum_dense(values, n);
    stats_.bytes += dense_bytes;
    ++stats_.dense;
  }
  ++stats_.sums;
  stats_.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void MpiCountExchange::sum_dense(int* values, size_t n) {
  const size_t block = size_t{1} << 28;
  for (size_t i = 0; i < n; i += block) {
    // MPI takes an int count, so longer arrays go in blocks.
    const int m = static_cast<int>(std::min(block, n - i));
    check(MPI_Allreduce(MPI_IN_PLACE, values + i, m, MPI_INT, MPI_SUM, MPI_COMM_WORLD), "MPI_Allreduce");
  }
}

void MpiCountExchange::sum_sparse(int* values, size_t n, const std::vector<long long>& nonzero) {
  pairs_.clear();
  for (size_t i = 0; i < n; ++i)
    if (values[i] != 0) {
      pairs_.push_back(static_cast<uint32_t>(i));
      uint32_t v;
      std::memcpy(&v, &values[i], sizeof v);
      pairs_.push_back(v);
    }
  std::vector<int> counts(ranks_), displs(ranks_);
  int at = 0;
  for (int r = 0; r < ranks_; ++r) {
    // In words, not pairs: nonzeros of 2, 0 and 3 give counts 4, 0, 6 and displacements 0, 4, 4.
    counts[r] = static_cast<int>(2 * nonzero[r]);
    displs[r] = at;
    at += counts[r];
  }
  gathered_.resize(static_cast<size_t>(at));
  check(MPI_Allgatherv(pairs_.data(), static_cast<int>(pairs_.size()), MPI_UINT32_T, gathered_.data(),
                       counts.data(), displs.data(), MPI_UINT32_T, MPI_COMM_WORLD),
        "MPI_Allgatherv");
  // This rank's own pairs are in gathered_ too, so keeping its values would count them twice.
  std::memset(values, 0, n * sizeof(int));
  for (size_t i = 0; i < gathered_.size(); i += 2) {
    int v;
    std::memcpy(&v, &gathered_[i + 1], sizeof v);
    values[gathered_[i]] += v;
  }
}

double MpiCountExchange::sum_in_order(double value) {
  double total = 0;
  // Rounding depends on the order of addition; MPI_Allreduce may choose its own, while here every
  // rank adds in rank order.
  for (double v : gather_all(value)) total += v;
  return total;
}

uint64_t MpiCountExchange::sum(uint64_t value) {
  uint64_t out = 0;
  check(MPI_Allreduce(&value, &out, 1, MPI_UINT64_T, MPI_SUM, MPI_COMM_WORLD), "MPI_Allreduce");
  return out;
}

}  // namespace dist
