/*
 * Builds the proposal tables from a snapshot of the counts: two shared tables, then one per word,
 * laid end to end in one pool. Word tables take two passes over the words: the first leaves each
 * table's size in end_, a serial running sum turns sizes into end offsets, and the second fills
 * the cells, each thread within its own words' range. A word's size alone later tells which layout
 * it has.
 */
#include "engine/mh_sweep.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "kernel/share.h"

namespace engine {

MhTables::MhTables(int K, int W, double alpha, double beta)
    : K_(K), W_(W), alpha_(alpha), beta_(beta), beta_w_(W * beta), layout_(static_cast<uint32_t>(K)),
      beta_cells_(K), corpus_cells_(K), end_(W) {}

void MhTables::build(const int* cnt, int Kp, const int* n2, const int* n3, kernel::ThreadPool* pool) {
  // Set first, because den() and corpus_weight() below read the counts through these pointers.
  cnt_ = cnt;
  n2_ = n2;
  n3_ = n3;
  Kp_ = Kp;
  std::vector<double> w(K_), dens(K_);
  double beta_mass = 0;
  for (int k = 0; k < K_; ++k) {
    dens[k] = den(k);
    w[k] = beta_ / dens[k];
    beta_mass += w[k];
  }
  kernel::AliasBuilder builder;
  builder.build(w.data(), K_);
  builder.pack(layout_, beta_cells_.data());
  for (int k = 0; k < K_; ++k) w[k] = corpus_weight(k).num;
  builder.build(w.data(), K_);
  builder.pack(layout_, corpus_cells_.data());

  // Word tables: sizes first (in end_[w]), then their cells, each
  // thread a contiguous share of the words.
  const int parts = pool ? pool->size() : 1;
  auto share = [&](int p, int& lo, int& hi) {
    lo = kernel::share_begin(W_, p, parts);
    hi = kernel::share_begin(W_, p + 1, parts);
  };
  auto run = [&](const std::function<void(int)>& job) {
    if (pool) pool->run(job);
    else job(0);
  };
  run([&](int p) {
    int lo, hi;
    share(p, lo, hi);
    for (int v = lo; v < hi; ++v) {
      const int* r = cnt + static_cast<size_t>(v) * Kp;
      uint32_t m = 0;
      for (int k = 0; k < K_; ++k) m += r[k] != 0;
      // For K = 20, 3 nonzero counts take 11 cells; 6 would take 20, which is not below K, so the
      // word gets the full layout. The strict comparison keeps size K unambiguous.
      const uint32_t sparse = 2 + 3 * m;
      end_[v] = m == 0 ? 0 : sparse < static_cast<uint32_t>(K_) ? sparse : static_cast<uint32_t>(K_);
    }
  });
  uint64_t total = 0;
  for (int v = 0; v < W_; ++v) {
    total += end_[v];
    // Checked on the 64-bit sum before it is narrowed to a 32-bit offset.
    if (total > UINT32_MAX) throw std::length_error("the alias tables exceed 2^32 cells");
    end_[v] = static_cast<uint32_t>(total);
  }
  pool_.resize(total);
  run([&](int p) {
    int lo, hi;
    share(p, lo, hi);
    kernel::AliasBuilder b;
    std::vector<double> weights(K_);
    std::vector<uint32_t> topics;
    for (int v = lo; v < hi; ++v) {
      uint32_t* t = pool_.data() + begin(v);
      const uint32_t size = end_[v] - begin(v);
      const int* r = cnt + static_cast<size_t>(v) * Kp;
      if (size == 0) continue;
      if (size == static_cast<uint32_t>(K_)) {
        for (int k = 0; k < K_; ++k) weights[k] = (static_cast<double>(r[k]) + beta_) / dens[k];
        b.build(weights.data(), size);
        b.pack(layout_, t);
        continue;
      }
      // Inverts the sizing: 11 cells give m = 3.
      const uint32_t m = (size - 2) / 3;
      double mass = 0;
      topics.clear();
      for (int k = 0; k < K_; ++k)
        if (r[k] != 0) {
          weights[topics.size()] = static_cast<double>(r[k]) / dens[k];
          mass += weights[topics.size()];
          topics.push_back(static_cast<uint32_t>(k));
        }
      b.build(weights.data(), m);
      for (uint32_t j = 0; j < m; ++j) {
        uint32_t alias;
        uint32_t* slot = t + 2 + 3 * j;
        // The alias is an index among the m nonzero slots, so it is mapped to a topic here,
        // sparing the draw a lookup.
        slot[0] = b.fixed_threshold(j, 32, alias);
        slot[1] = topics[j];
        slot[2] = topics[alias];
      }
      // The chance of drawing from the word's own table: a mass of 0.3 against a beta_mass of 0.1
      // gives 0.75. It fills the first two cells, copied bytewise since they are only 32-bit
      // aligned.
      const double sparse_share = mass / (mass + beta_mass);
      std::memcpy(t, &sparse_share, sizeof sparse_share);
    }
  });
}

size_t MhTables::bytes() const {
  return (pool_.size() + end_.size() + beta_cells_.size() + corpus_cells_.size()) * sizeof(uint32_t);
}

double MhTables::max_bytes(int K, int W) {
  return (static_cast<double>(W) * K + W + 2.0 * K) * sizeof(uint32_t);
}

}  // namespace engine
