/*
 * Allocates just one of three label arrays, chosen by K.
 */
#include "engine/topic_labels.h"

namespace engine {

TopicLabels::TopicLabels(int K, uint64_t terms) : bytes_(bytes_for(K)), size_(terms) {
  switch (bytes_) {
    case 1: labels8_.resize(terms); break;
    case 2: labels16_.resize(terms); break;
    default: labels32_.resize(terms);
  }
}

// K = 256 still fits one byte: labels end at 255.
int TopicLabels::bytes_for(int K) { return K <= 256 ? 1 : K <= 65536 ? 2 : 4; }

}  // namespace engine
