// Replacing a group of files in a directory as one, and the locks that
// keep readers and writers of the directory apart.
//
// Each new file is first written completely (and synced) to a temporary
// beside its target. A journal naming every (temporary, target) pair is
// then written atomically, the temporaries are renamed over their targets
// and the journal is removed. A kill at any moment leaves either no journal
// (the earlier files, complete) or a journal whose temporaries are all
// complete; the next use of the directory finishes its renames
// (complete_commit). Readers hold the directory's save lock shared while
// they read, a commit holds it exclusively, so no reader sees a mix.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/status.h"

namespace store {

// DIR/NAME, without doubling a separator that DIR already ends with.
std::string in_dir(const std::string& dir, const std::string& name);

// An advisory lock (flock) on the file DIR/NAME, created when missing, or
// on the directory itself when NAME is empty; held until the object is
// destroyed or unlock() is called. A process that dies releases it.
class DirLock {
 public:
  enum class Mode { shared, exclusive };

  DirLock() = default;
  ~DirLock() { unlock(); }
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;

  // Waits for the lock when `wait`; otherwise `busy` is set and ok is
  // returned when another process holds it. A directory in which the lock
  // file cannot be created (read-only) gives ok without a lock: nobody can
  // write there either.
  base::Status lock(const std::string& dir, const std::string& name, Mode mode, bool wait,
                    bool* busy = nullptr);
  void unlock();

 private:
  int fd_ = -1;
};

// The journal of a commit in progress, DIR/.btm-commit.
extern const char kJournal[];

// The lock files of a model directory.
extern const char kSaveLock[];   // the directory: shared by readers, exclusive for a commit
extern const char kTrainLock[];  // held by the one train writing the directory

// Renames every temporary (first) over its target (second), all in `dir`,
// as one group: journal first, then the renames. The caller holds the save
// lock exclusively. On failure the journal stays and the next
// complete_commit() finishes the group.
base::Status commit_group(const std::string& dir,
                          const std::vector<std::pair<std::string, std::string>>& renames);

// Ok when `path` is a regular file, a directory (which a commit's rename
// then refuses) or does not exist: in a model directory the tools replace
// only their own files, never a symbolic link (whose target lies anywhere)
// or a FIFO or device that they would write through.
base::Status check_own_file(const std::string& path);

// Finishes the group of an interrupted commit in `dir`, if there is one.
// The caller holds the save lock exclusively.
base::Status complete_commit(const std::string& dir);
// True when `dir` holds the journal of an unfinished commit.
bool commit_pending(const std::string& dir);
// complete_commit() under the save lock, taken here; its error says that an
// interrupted save left the directory unfinished.
base::Status finish_interrupted_save(const std::string& dir);

}  // namespace store
