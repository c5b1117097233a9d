/*
 * Chooses between a plain run and one under MPI, and restores the trainer of a plain run from the
 * sampler state saved in a model directory.
 */
#include "dist/cluster.h"

#include "dist/mpi_cluster.h"

namespace dist {

base::Status Cluster::restore_state(const std::string& dir, const store::ModelMeta& saved,
                                    engine::Trainer& trainer) {
  return store::read_extra(dir, saved, store::kStateRole, [&](store::InputFile& in) {
    const base::Status st = trainer.read_state([&in](char* b, size_t n) { return in.read_bytes(b, n); });
    if (st.is_ok()) return st;
    // A failed read can make the trainer reject the state, so the file's own error is reported
    // first.
    if (in.failed()) return in.read_status();
    return st.prefixed(in.name() + ": ");
  });
}

base::Status run_on_cluster(const char* command, const std::function<base::Status(Cluster&)>& run) {
  if (!mpi_launched()) {
    Cluster alone;
    return run(alone);
  }
  return run_on_mpi_cluster(command, run);
}

}  // namespace dist
