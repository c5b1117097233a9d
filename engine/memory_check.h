// The memory a process may use, and the check before a training run that
// its tables fit in it: btm-cli train and the API's fit refuse a run that
// cannot fit before anything is allocated, with the figures.
#pragma once

#include <string>

#include "engine/trainer.h"
#include "kernel/corpus.h"

namespace engine {

// The memory a run can have: the machine's physical memory, less what the
// system cannot give without swapping (MemAvailable), within a cgroup's
// limit and the process's address-space and data limits.
double available_memory();

// Bytes as GiB with one decimal ("59.6 GiB").
std::string gib(double bytes);

// Chooses the layouts of a run of `cfg` on `corpus` by the memory: the mh
// sampler on one thread keeps its snapshot of the counts (the faster
// layout) unless the run would then not fit and fits without it. The
// results are the same either way.
void choose_memory_layout(TrainConfig& cfg, const kernel::Corpus& corpus, bool distributed);

// Empty when a run of `cfg` on `corpus` fits in available_memory();
// otherwise what it needs, as "needs about 59.6 GiB of memory for 1 topics
// x 2000000000 words on 1 thread, more than the 1.0 GiB available".
std::string memory_shortfall(const TrainConfig& cfg, const kernel::Corpus& corpus, bool distributed);

}  // namespace engine
