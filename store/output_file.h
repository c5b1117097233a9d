// OutputFile: a text output named on the command line, "-" for standard
// output, any other name an AtomicFile (complete or not at all).
#pragma once

#include <ostream>
#include <string>

#include "base/status.h"
#include "store/atomic_file.h"

namespace store {

class OutputFile {
 public:
  base::Status open(const std::string& path);
  std::ostream& stream();
  // The error of a failed write, if any (a file's temporary is then removed).
  base::Status write_status();
  // Flushes standard output, or finishes and publishes the file.
  base::Status commit();
  // Flushes standard output, or finishes the file without publishing it.
  base::Status finish();
  bool is_stdout() const { return to_stdout_; }
  // The file being written; nullptr for standard output.
  AtomicFile* file() { return to_stdout_ ? nullptr : &file_; }

 private:
  bool to_stdout_ = false;
  AtomicFile file_;
};

}  // namespace store
