// Checkpoint: the sampler state of a run (btm-cli train --save-state writes
// it as k<K>.state), from which a trainer of the same corpus and settings
// continues exactly where the run stood. Its bytes, every number a 64-bit
// little-endian word:
//   "BTMSTATE" and the version: 1 for the exact sampler, 2 for mh, 3 for a
//     run that learns beta or has a background topic (either sampler);
//   the header: K, W, window, threads, terms, documents, the bytes of a
//     label, the number of generators, alpha and beta (their IEEE bits);
//   version 2 only: the sampler (1: mh) and the mh steps per term;
//   version 3 only: the sampler (0: exact, 1: mh), the mh steps per term
//     (0 for exact), the interval of the beta fit (0: none), its burn-in
//     (0 without a fit), the background topic (2: topic 0 is one, else 0),
//     the sweeps done and the beta the sweeps use now (its IEEE bits), and
//     with a background topic its share of the words (its IEEE bits);
//   the generators: each CrtRandom state, then with mh or a background
//     topic each MixRandom state;
//   the labels: one per term in corpus order, each in the bytes of a label,
//     little-endian; with a background topic a label is z + K * mask, the
//     mask's bit i set when word i of the term came from the background.
// A run on several processes saves one such state per process, one after
// another in rank order (cli/mpi_cluster.cpp), each of its own share.
//
// The writer and bytes() walk the same list of sections, so the size that
// a process's section of a shared file is read by is always what was
// written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "base/status.h"
#include "engine/sampler_kind.h"
#include "engine/topic_labels.h"

namespace engine {

struct Checkpoint {
  // The run that the state belongs to; read() refuses the state of any
  // other. mh_steps counts only for the mh sampler.
  Sampler sampler = Sampler::exact;
  int mh_steps = 0;
  int K = 0, W = 0, window = 0, threads = 0;
  uint64_t docs = 0;
  double alpha = 0, beta = 0;
  // The learned beta's schedule (optimize_every 0: none, and then
  // optimize_burn_in 0) and the background topic; read() refuses a state
  // whose differ. A state of version 1 or 2 has neither.
  int optimize_every = 0, optimize_burn_in = 0;
  bool background = false;
  double background_share = 0;
  // The run's position: the sweeps done and the beta they use now (beta
  // itself without a fit); read() sets them from the state.
  uint64_t sweeps = 0;
  double learned_beta = 0;
  // The generators' states: the chain's CrtRandom generators (the main
  // one, then with several threads each worker's) and, with mh, its
  // MixRandom generators (the main one with one thread, else each worker's).
  std::vector<uint32_t> generators;
  std::vector<uint64_t> mix;

  // Writes the state of this run with its `labels`, one per term.
  void write(std::ostream& out, const TopicLabels& labels) const;
  // The bytes that write() writes, counted over the same sections without
  // encoding the labels.
  uint64_t bytes(const TopicLabels& labels) const;
  // Reads a state that write() wrote, `source(buf, n)` giving up to n
  // bytes (fewer only at the end). Its header must be this run's, with
  // labels.size() terms and as many generators as this one lists; then
  // `generators`, `mix` and `labels` hold the state's. A data error with
  // the reason when the state is cut short, damaged or of another run;
  // the labels may then be partly overwritten.
  base::Status read(const std::function<size_t(char*, size_t)>& source, TopicLabels& labels);
};

}  // namespace engine
