// Rankings of a topic model: topics by p(z), a topic's words by p(w|z).
#pragma once

#include <cstddef>
#include <vector>

#include "kernel/topic_model.h"

namespace eval {

// The indices of the min(top, n) largest of the n values v, largest first
// (equal values: lower index first).
std::vector<int> top_ids(const double* v, int n, int top);

// The min(n, W) most probable word ids of topic k, most probable first
// (equal probabilities: lower id first).
std::vector<int> top_words(const kernel::TopicModel& m, int k, int n);
// The top words of every topic, in topic order.
std::vector<std::vector<int>> all_top_words(const kernel::TopicModel& m, int n);
// All topic ids by descending p(z) (equal values: lower id first).
std::vector<int> topics_by_weight(const kernel::TopicModel& m);

}  // namespace eval
