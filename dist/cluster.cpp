#include "dist/cluster.h"

#include "dist/mpi_cluster.h"

namespace dist {

base::Status Cluster::restore_state(const std::string& dir, const store::ModelMeta& saved,
                              engine::Trainer& trainer) {
  std::string error;
  return store::read_extra(dir, saved, store::kStateRole, [&](store::InputFile& in) {
    if (trainer.read_state([&in](char* b, size_t n) { return in.read_bytes(b, n); }, error))
      return base::Status::ok();
    if (in.failed()) return in.read_status();
    return base::Status::data(in.name() + ": " + error);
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
