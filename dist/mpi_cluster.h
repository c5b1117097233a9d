// The cluster of the processes that mpirun started (see cluster.h), on MPI
// (dist/). In a build without MPI, a run under mpirun is refused.
#pragma once

#include <functional>

#include "base/status.h"
#include "dist/cluster.h"

namespace dist {

// True when Open MPI's mpirun started this process.
bool mpi_launched();

// Initialises MPI, runs `run` as this process's rank and finalises MPI.
base::Status run_on_mpi_cluster(const char* command, const std::function<base::Status(Cluster&)>& run);

}  // namespace dist
