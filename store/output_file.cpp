/*
 * Routes each call to std::cout or to the wrapped AtomicFile by the flag that open sets from the
 * path, so open comes first. Standard output needs only a flush and a check of the stream, while a
 * file is finished and then, in commit alone, published if finishing succeeded.
 */
#include "store/output_file.h"

#include <iostream>

namespace store {

base::Status OutputFile::open(const std::string& path) {
  to_stdout_ = path == "-";
  return to_stdout_ ? base::Status::ok() : file_.open(path);
}

std::ostream& OutputFile::stream() { return to_stdout_ ? std::cout : file_.stream(); }

base::Status OutputFile::write_status() {
  if (!to_stdout_) return file_.write_status();
  std::cout.flush();
  return std::cout ? base::Status::ok() : base::Status::data("cannot write to standard output");
}

base::Status OutputFile::commit() {
  base::Status st = finish();
  return st.is_ok() && !to_stdout_ ? file_.publish() : st;
}

base::Status OutputFile::finish() {
  if (!to_stdout_) return file_.finish();
  std::cout.flush();
  return std::cout ? base::Status::ok() : base::Status::data("cannot write to standard output");
}

}  // namespace store
