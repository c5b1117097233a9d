// Checks that no output of a command is also one of its inputs or another
// of its outputs, by file identity rather than by spelling: "out.ids" and
// "./out.ids", or a link and its target, are the same file.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"

namespace store {

struct NamedFile {
  std::string option;  // how the user named it: "--corpus", "-o"
  std::string path;    // empty or "-" (standard input or output): never compared
  bool output = false;
};

// A usage error naming both options when two of the files are one file and
// at least one of them is written: the same device and inode for files that
// exist, the same absolute normal path (links resolved) for those that don't.
base::Status check_distinct(const std::vector<NamedFile>& files);

// The absolute normal form of `path`, as model files record inputs; empty
// and "-" stay as they are.
std::string absolute_path(const std::string& path);

}  // namespace store
