#include "kernel/corpus.h"

#include <algorithm>

namespace kernel {

void Corpus::add_doc(const int* ws, size_t n) {
  words_.insert(words_.end(), ws, ws + n);
  offsets_.push_back(words_.size());
}

namespace {

// FNV-1a 64 over the bytes of `n` ids, then SplitMix64's finaliser with the
// document's number mixed in.
uint64_t doc_hash(uint64_t doc, const int* ws, size_t n) {
  uint64_t h = 14695981039346656037ULL;
  for (size_t i = 0; i < n; ++i) {
    uint32_t v = static_cast<uint32_t>(ws[i]);
    for (int b = 0; b < 4; ++b, v >>= 8) {
      h ^= v & 0xff;
      h *= 1099511628211ULL;
    }
  }
  uint64_t z = h ^ (doc * 0x9e3779b97f4a7c15ULL) ^ n;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

uint64_t Corpus::digest(size_t first_doc) const {
  uint64_t sum = 0;
  for (size_t d = 0; d < docs(); ++d) sum += doc_hash(first_doc + d, doc_begin(d), doc_size(d));
  return sum;
}

int Corpus::max_id() const { return words_.empty() ? -1 : *std::max_element(words_.begin(), words_.end()); }

}  // namespace kernel
