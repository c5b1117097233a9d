#include "store/corpus_digest.h"

#include "store/checksum.h"

namespace store {

namespace {

// FNV-1a 64 over the ids' 4-byte little-endian values, then SplitMix64's
// finaliser with the document's number and length mixed in.
uint64_t doc_hash(uint64_t doc, const int* ws, size_t n) {
  Checksum sum;
  for (size_t i = 0; i < n; ++i) {
    const auto v = static_cast<uint32_t>(ws[i]);
    const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    sum.add(bytes, sizeof bytes);
  }
  uint64_t z = sum.value() ^ (doc * 0x9e3779b97f4a7c15ULL) ^ n;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

void CorpusDigest::add(const int* ws, size_t n) { sum_ += doc_hash(next_doc_++, ws, n); }

uint64_t corpus_digest(const kernel::Corpus& corpus, size_t first_doc) {
  CorpusDigest digest(first_doc);
  for (size_t d = 0; d < corpus.docs(); ++d) digest.add(corpus.doc_begin(d), corpus.doc_size(d));
  return digest.value();
}

}  // namespace store
