// MappedFile: a whole file mapped read-only into memory, for readers of
// binary files that decode it in place; unmapped when destroyed.
#pragma once

#include <cstddef>
#include <string>

#include "base/status.h"

namespace store {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps `path`, which must be a regular file; an empty file maps to no bytes.
  base::Status open(const std::string& path);

  const unsigned char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const unsigned char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace store
