// publish_together: replaces the targets of several finished AtomicFiles as
// one step. Every target is checked first (a directory in the way fails
// before anything is renamed); then each temporary is renamed over its
// target in turn, the earlier file kept aside as a hard link. When a rename
// fails, every target already replaced gets its earlier file back (one that
// did not exist is removed) and the temporaries are removed, so the outputs
// stay all old or become all new. Files written into directly (a device, a
// FIFO) take no part.
#pragma once

#include <vector>

#include "base/status.h"
#include "store/atomic_file.h"

namespace store {

base::Status publish_together(const std::vector<AtomicFile*>& files);

// Removes the earlier files that publish_together kept beside `target`
// (".NAME.old-XXXXXX") and that a run killed between its renames left.
void remove_kept_files(const std::string& target);

}  // namespace store
