// AtomicFile: writes a file so that it appears complete or not at all. The
// text goes to a temporary file in the same directory; commit() flushes it,
// syncs it to disk and renames it over the target. On any failure, and when
// the object is destroyed before commit, the temporary is removed and an
// earlier file of the same name stays as it was. A replaced file keeps its
// permission bits. A target that is not a regular file (a device such as
// /dev/null, a FIFO) is written into directly and never replaced.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "base/status.h"
#include "store/checksum.h"

namespace store {

class AtomicFile {
 public:
  AtomicFile();
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file beside `path`.
  base::Status open(const std::string& path);
  // The stream to write the contents to (after a successful open).
  std::ostream& stream();

  // Flushes the stream; after a failed write, removes the temporary and
  // returns the error.
  base::Status write_status();
  // Flushes and syncs the temporary file and closes it.
  base::Status finish();
  // Renames the finished temporary over the target.
  base::Status publish();
  // finish() then publish().
  base::Status commit();

  // The length and checksum of what was written (complete after finish()).
  const Checksum& checksum() const;
  // After finish(): hands the finished temporary over to the caller, who
  // renames it (or removes it); the object forgets it. Returns its path.
  std::string detach();

  // The name of the file that the temporary named `name` (".NAME.tmp-XXXXXX",
  // no directory) was to replace; empty when `name` is no such temporary.
  static std::string target_of_temporary(const std::string& name);

  const std::string& path() const { return path_; }

 private:
  class FdBuf;
  void attach(int fd);
  base::Status fail(const std::string& what, int err);
  void discard();

  std::string path_;
  std::string tmp_;
  int fd_ = -1;
  bool finished_ = false;
  bool direct_ = false;  // writing into a non-regular target itself
  std::unique_ptr<FdBuf> buf_;
  std::unique_ptr<std::ostream> out_;
};

// Makes a rename inside `dir` durable ("" is the working directory).
void sync_dir(const std::string& dir);

// The directory that holds `path` ("." for a bare name).
std::string parent_dir(const std::string& path);

}  // namespace store
