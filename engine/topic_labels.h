// TopicLabels: every term's topic, in the smallest unsigned type that
// holds K topics (1, 2 or 4 bytes), so that a corpus of billions of terms
// keeps its labels in as little memory as K allows. The sweeps take the
// array in its own type (with_array), so that the type is fixed at compile
// time inside their loops.
#pragma once

#include <cstdint>
#include <vector>

namespace engine {

// The 8-bit label is an enumeration, not a char type: a store through an
// unsigned char may alias anything, which would make the compiler reload
// the counts after every label written.
enum class Label8 : uint8_t {};

class TopicLabels {
 public:
  // `terms` labels of topic 0.
  TopicLabels(int K, uint64_t terms);

  // The bytes of one label for K topics.
  static int bytes_for(int K);

  int bytes() const { return bytes_; }
  uint64_t size() const { return size_; }

  // Calls f with the array in use: Label8*, uint16_t* or uint32_t*.
  template <class F>
  void with_array(F&& f) {
    switch (bytes_) {
      case 1: f(labels8_.data()); break;
      case 2: f(labels16_.data()); break;
      default: f(labels32_.data());
    }
  }
  template <class F>
  void with_array(F&& f) const {
    switch (bytes_) {
      case 1: f(labels8_.data()); break;
      case 2: f(labels16_.data()); break;
      default: f(labels32_.data());
    }
  }

 private:
  int bytes_;
  uint64_t size_;
  std::vector<Label8> labels8_;
  std::vector<uint16_t> labels16_;
  std::vector<uint32_t> labels32_;
};

}  // namespace engine
