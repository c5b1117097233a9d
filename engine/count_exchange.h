// CountExchange: how the trainers of one run on several processes (each
// holding a share of the documents) keep one set of topic counts. After
// every sweep each trainer hands over the changes its sweep made to its
// counts and gets back the changes of all of them, summed; since the sums
// are of integers, every process then holds the same counts, whatever the
// order in which the changes were added.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

class CountExchange {
 public:
  virtual ~CountExchange() = default;

  // Replaces each of the n values with its sum over all processes. Every
  // process calls it at the same point with the same n.
  virtual void sum(int* values, size_t n) = 0;
  // The sum of every process's `value`, added in process order, so that
  // each process gets the same bits.
  virtual double sum_in_order(double value) = 0;
  virtual uint64_t sum(uint64_t value) = 0;
};

}  // namespace engine
