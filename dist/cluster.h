// Cluster: the processes that run one train or infer together. Alone (a
// plain run) it is one process holding the whole corpus, and every method
// here is what the plain run does. Started by mpirun (see mpi_cluster.h),
// each process (rank) reads only its share of the corpus, a byte range of
// the file cut at line starts; outcomes are agreed at fixed points so that
// all ranks stop together, rank 0 writes the files and the others hand it
// their part.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "base/status.h"
#include "engine/count_exchange.h"
#include "engine/inferencer.h"
#include "engine/trainer.h"
#include "kernel/corpus.h"
#include "store/checksum.h"
#include "store/corpus_digest.h"
#include "store/corpus_reader.h"
#include "store/input_file.h"
#include "store/model_dir.h"

namespace dist {

class Cluster {
 public:
  virtual ~Cluster() = default;

  virtual int rank() const { return 0; }
  virtual int ranks() const { return 1; }
  bool leader() const { return rank() == 0; }

  // Every rank's outcome of a step becomes the outcome of all: the first
  // failing rank's status (in rank order, so the earliest line of the
  // file), else ok. Every rank calls it at the same point.
  virtual base::Status agree(const base::Status& st) { return st; }
  // The status of rank 0 on every rank (for what only rank 0 does).
  virtual base::Status from_leader(const base::Status& st) { return st; }
  // `step` on rank 0 first, then, if it succeeded, on the others; the
  // outcome agreed. For steps that one process must take alone before the
  // others may, such as reading a model.json that finishes a save a killed
  // run left half done.
  base::Status leader_first(const std::function<base::Status()>& step) {
    base::Status st = leader() ? step() : base::Status::ok();
    st = from_leader(st);
    if (st.is_ok() && !leader()) st = step();
    return agree(st);
  }

  // Opens this rank's share of `path` (alone: all of it).
  virtual base::Status open_share(store::InputFile& in, const std::string& path) { return in.open(path); }
  // Reads this rank's share of a corpus of word ids; the outcome is agreed.
  virtual base::Status read_corpus(const std::string& path, const store::IdBound& bound,
                                   kernel::Corpus& out) {
    return store::read_corpus(path, bound, out);
  }
  // The 0-based number of this rank's first document in the whole corpus.
  virtual long long first_doc() const { return 0; }

  virtual long long sum(long long v) { return v; }
  // The digest of the whole corpus (kernel::Corpus::digest) from every
  // rank's share; the same on every rank.
  uint64_t corpus_digest(const kernel::Corpus& share) {
    const uint64_t d = store::corpus_digest(share, static_cast<size_t>(first_doc()));
    // Summed in halves, which no number of ranks overflows.
    const auto lo = static_cast<uint64_t>(sum(static_cast<long long>(d & 0xffffffffu)));
    const auto hi = static_cast<uint64_t>(sum(static_cast<long long>(d >> 32)));
    return lo + (hi << 32);
  }
  virtual long long max(long long v) { return v; }
  // True when `v` (above LLONG_MIN) is the same on every rank.
  bool same_everywhere(long long v) { return max(v) == -max(-v); }
  // Whether every rank was started with the same settings: `settings` is
  // their text on this rank (the options as the command took them). A
  // usage error on every rank when they differ, so that no rank trains
  // with settings the others do not share; alone: always ok.
  base::Status same_settings(const std::string& settings) {
    return same_text(settings, base::Status::usage("the ranks were started with different options; every "
                                                   "process of one run takes the same"));
  }
  // Ok when `text` is the same on every rank (compared by a hash), else
  // `differs` on every rank; alone: always ok.
  base::Status same_text(const std::string& text, const base::Status& differs) {
    store::Checksum sum;
    sum.add(text.data(), text.size());
    return same_everywhere(static_cast<long long>(sum.value() >> 2)) ? base::Status::ok() : differs;
  }
  // Rank 0's seed on every rank.
  virtual uint32_t shared_seed(uint32_t seed) { return seed; }
  // The seed of this rank's trainer, made from the run's: the run's own on
  // rank 0 (so that one rank is a plain run), a distinct one on each other.
  virtual uint32_t rank_seed(uint32_t seed) const { return seed; }
  // How the trainers sum their counts; none alone.
  virtual engine::CountExchange* exchange() { return nullptr; }

  // On rank 0: writes the sampler state of all ranks into `out`, in rank
  // order (so every term's label in corpus order). Every rank then calls
  // state_written(), which the ranks that were not asked for their state
  // (a save that failed before it) also pass.
  virtual void write_state(const engine::Trainer& trainer, std::ostream& out) { trainer.write_state(out); }
  // Called only for the saves that hold the state.
  virtual void state_written(const engine::Trainer&) {}
  // Puts every rank's trainer where the saved run in `dir` stopped; the
  // outcome is agreed.
  virtual base::Status restore_state(const std::string& dir, const store::ModelMeta& saved,
                                     engine::Trainer& trainer);

  // Writes every rank's rows to `out` on rank 0, in rank order: rank 0
  // calls it with its output, the others with none (their `write` writes
  // into a stream that sends to rank 0). False when writing `out` failed.
  virtual bool gather_rows(const std::function<bool(std::ostream&)>& write, std::ostream* out) {
    return write(*out);
  }

  // One line on the cost of the count exchange per sweep, for the summary;
  // empty alone.
  virtual std::string exchange_summary(double sweep_seconds, int sweeps) const {
    (void)sweep_seconds;
    (void)sweeps;
    return "";
  }
};

// Runs `run` on the cluster of this process: alone, or as its rank in the
// job of mpirun (detected from Open MPI's environment; only then is MPI
// initialised, and a build without MPI refuses the run). On a cluster only
// rank 0's messages are shown, and anything thrown ends the whole job at
// once (MPI_Abort) after one line naming the rank, so no rank waits for it.
base::Status run_on_cluster(const char* command, const std::function<base::Status(Cluster&)>& run);

}  // namespace dist
