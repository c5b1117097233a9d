// Corpus: all documents' word ids in one flat array, the documents marked
// by offsets. The compact form in which the engine trains and infers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kernel {

class Corpus {
 public:
  // Appends one document (possibly empty).
  void add_doc(const int* ws, size_t n);
  void add_doc(const std::vector<int>& ws) { add_doc(ws.data(), ws.size()); }

  size_t docs() const { return offsets_.size() - 1; }
  size_t tokens() const { return words_.size(); }
  const int* doc_begin(size_t d) const { return words_.data() + offsets_[d]; }
  size_t doc_size(size_t d) const { return offsets_[d + 1] - offsets_[d]; }
  // The largest word id, -1 for a corpus without words.
  int max_id() const;

 private:
  std::vector<int> words_;
  std::vector<uint64_t> offsets_{0};
};

}  // namespace kernel
