/*
 * Plants documents of word ids in known topics. topic_words gives the topics disjoint word lists
 * of equal length, make_planted samples from them with one seeded generator, and to_text renders
 * the result. The equal lengths matter, because a single rank distribution serves all topics.
 */
#include "synth/planted_corpus.h"

#include <cmath>
#include <random>
#include <stdexcept>

namespace synth {

namespace {

std::vector<std::vector<int>> topic_words(const PlantedConfig& cfg) {
  // With 10 words and 3 topics per is 3: topic 1 owns 1, 4 and 7, and word 9 belongs to no topic,
  // so it can appear only as noise.
  int per = cfg.words_per_topic > 0 ? cfg.words_per_topic : cfg.vocab / cfg.topics;
  // A per of 0 means fewer words than topics. The product is taken in long long because a large
  // words_per_topic could overflow int.
  if (per < 1 || static_cast<long long>(per) * cfg.topics > cfg.vocab)
    throw std::invalid_argument("planted corpus: vocabulary too small for the topics");
  std::vector<std::vector<int>> words(cfg.topics);
  for (int t = 0; t < cfg.topics; ++t)
    for (int r = 0; r < per; ++r) words[t].push_back(t + r * cfg.topics);
  return words;
}

std::discrete_distribution<int> zipf_dist(int n, double s) {
  std::vector<double> w(n);
  for (int r = 0; r < n; ++r) w[r] = 1.0 / std::pow(r + 1.0, s);
  return std::discrete_distribution<int>(w.begin(), w.end());
}

}  // namespace

PlantedCorpus make_planted(const PlantedConfig& cfg) {
  if (cfg.topics < 1 || cfg.docs < 0 || cfg.min_len < 0 || cfg.max_len < cfg.min_len)
    throw std::invalid_argument("planted corpus: bad configuration");
  PlantedCorpus c;
  // Has to precede the distributions: its check ensures that each topic has a word for rank and
  // that pick_any's upper bound is not negative.
  c.topics = topic_words(cfg);
  std::mt19937_64 rng(cfg.seed);
  auto rank = zipf_dist(static_cast<int>(c.topics[0].size()), cfg.zipf);
  std::uniform_int_distribution<int> pick_topic(0, cfg.topics - 1);
  std::uniform_int_distribution<int> pick_len(cfg.min_len, cfg.max_len);
  std::uniform_int_distribution<int> pick_any(0, cfg.vocab - 1);
  std::bernoulli_distribution is_noise(cfg.noise);
  c.docs.resize(cfg.docs);
  c.doc_topic.resize(cfg.docs);
  for (int d = 0; d < cfg.docs; ++d) {
    int t = pick_topic(rng);
    c.doc_topic[d] = t;
    int len = pick_len(rng);
    for (int i = 0; i < len; ++i)
      c.docs[d].push_back(is_noise(rng) ? pick_any(rng) : c.topics[t][rank(rng)]);
  }
  return c;
}

std::string to_text(const PlantedCorpus& c) {
  std::string out;
  for (const auto& doc : c.docs) {
    for (size_t i = 0; i < doc.size(); ++i) {
      if (i) out.push_back(' ');
      out += std::to_string(doc[i]);
    }
    // Written for an empty document too, so line d stays in step with doc_topic[d].
    out.push_back('\n');
  }
  return out;
}

}  // namespace synth
