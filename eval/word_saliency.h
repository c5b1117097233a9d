// Words of a model as a whole: each word's corpus-wide probability and its
// saliency, which says how much a word tells about the topic it came from
// weighted by how common it is.
//
//   p(w)          = sum_k p(z=k) p(w|z=k)
//   p(z=k|w)      = p(z=k) p(w|z=k) / p(w)
//   saliency(w)   = p(w) * KL(p(z|w) || p(z))
//                 = p(w) * sum_k p(z=k|w) log(p(z=k|w) / p(z=k)),  in nats;
//                 terms with p(z=k|w) = 0 count 0.
#pragma once

#include <vector>

#include "kernel/topic_model.h"

namespace eval {

// p(w) of every word id.
std::vector<double> word_probabilities(const kernel::TopicModel& m);

// p(z=k|w) of every topic k for word w, given p(w) (K values).
std::vector<double> topics_of_word(const kernel::TopicModel& m, int w, double pw);

// saliency(w) of every word id, given their p(w).
std::vector<double> word_saliency(const kernel::TopicModel& m, const std::vector<double>& pw);

}  // namespace eval
