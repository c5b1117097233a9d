/*
 * Grows the flat corpus document by document, each closed by its end offset, empty ones too.
 */
#include "kernel/corpus.h"

#include <algorithm>

namespace kernel {

void Corpus::add_doc(const int* ws, size_t n) {
  words_.insert(words_.end(), ws, ws + n);
  offsets_.push_back(words_.size());
}

int Corpus::max_id() const { return words_.empty() ? -1 : *std::max_element(words_.begin(), words_.end()); }

}  // namespace kernel
