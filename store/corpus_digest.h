// What identifies a corpus's content, recorded in model.json and checked
// by a resume: the sum, modulo 2^64, of one 64-bit hash per document of its
// number (from `first_doc`, for a share of a larger corpus) and its word
// ids in order. A sum, so that the shares of one corpus add up to the
// digest of the whole; any change of an id, of the order or of which line a
// document is on changes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/corpus.h"

namespace store {

uint64_t corpus_digest(const kernel::Corpus& corpus, size_t first_doc = 0);

// The same digest built one document at a time, as a corpus is written or
// streamed.
class CorpusDigest {
 public:
  explicit CorpusDigest(size_t first_doc = 0) : next_doc_(first_doc) {}
  void add(const int* ws, size_t n);
  uint64_t value() const { return sum_; }

 private:
  uint64_t next_doc_;
  uint64_t sum_ = 0;
};

}  // namespace store
