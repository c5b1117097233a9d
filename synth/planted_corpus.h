// Synthetic corpora planted from known topics: for tests, samples and
// benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace synth {

struct PlantedConfig {
  int docs = 1000;          // number of documents
  int vocab = 1000;         // word ids 0..vocab-1
  int topics = 5;           // planted topics
  int words_per_topic = 0;  // words owned by each topic; 0: vocab / topics
  int min_len = 3;          // document length, uniform in [min_len, max_len]
  int max_len = 30;
  double zipf = 1.0;   // exponent of the word weights within a topic
  double noise = 0.0;  // share of words drawn from the whole vocabulary
  uint64_t seed = 1;
};

struct PlantedCorpus {
  std::vector<std::vector<int>> docs;    // word ids of each document
  std::vector<int> doc_topic;            // the planted topic of each document
  std::vector<std::vector<int>> topics;  // each topic's words, most likely first
};

// Each document draws one topic uniformly, then its words from that topic's
// Zipf-weighted word list (a share `noise` of them uniformly from all words).
// Topic t owns the words t, t + topics, t + 2 * topics, ..., so the ids of the
// topics interleave and low ids are spread over all topics.
PlantedCorpus make_planted(const PlantedConfig& cfg);

// One line per document, ids separated by a space.
std::string to_text(const PlantedCorpus& c);

}  // namespace synth
