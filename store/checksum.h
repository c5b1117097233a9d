// Checksum: the 64-bit FNV-1a hash of a byte stream and its length, kept
// up to date as the bytes pass; model.json records both for each model
// file, so that a loader can tell a file that belongs to another model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace store {

class Checksum {
 public:
  void add(const char* p, size_t n) {
    uint64_t h = hash_;
    for (size_t i = 0; i < n; ++i) {
      h ^= static_cast<unsigned char>(p[i]);
      h *= 1099511628211ull;
    }
    hash_ = h;
    bytes_ += n;
  }
  uint64_t bytes() const { return bytes_; }
  uint64_t value() const { return hash_; }
  // 16 lowercase hex digits.
  std::string hex() const;

 private:
  uint64_t hash_ = 14695981039346656037ull;
  uint64_t bytes_ = 0;
};

// "0123456789abcdef": a 64-bit value as the tools record it.
std::string hex64(uint64_t v);

}  // namespace store
