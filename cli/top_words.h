// Rankings of a topic model: topics by p(z), a topic's words by p(w|z).
#pragma once

#include <vector>

#include "topic_model.h"

namespace btm_cli {

// The min(n, W) most probable word ids of topic k, most probable first
// (equal probabilities: lower id first).
std::vector<int> top_words(const engine::TopicModel& m, int k, int n);
// The top words of every topic, in topic order.
std::vector<std::vector<int>> all_top_words(const engine::TopicModel& m, int n);
// All topic ids by descending p(z) (equal values: lower id first).
std::vector<int> topics_by_weight(const engine::TopicModel& m);

}  // namespace btm_cli
