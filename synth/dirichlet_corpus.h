// Corpora planted from topics drawn from a symmetric Dirichlet, optionally
// with a background distribution mixed into every document: for the tests
// of learned priors and of the background topic, which need the planted
// word distributions themselves.
#pragma once

#include <cstdint>
#include <vector>

namespace synth {

struct DirichletConfig {
  int docs = 2000;
  int vocab = 200;  // word ids 0..vocab-1
  int topics = 5;
  double beta = 0.1;  // each topic's p(w|z) ~ Dirichlet(beta, ..., beta)
  int min_len = 2;    // document length, uniform in [min_len, max_len]
  int max_len = 8;
  // Share of every document's words drawn from the background (0: none):
  // a Zipf distribution of exponent background_zipf over all words, in an
  // order of its own.
  double background_share = 0;
  double background_zipf = 1.0;
  uint64_t seed = 1;
};

struct DirichletCorpus {
  std::vector<std::vector<int>> docs;            // word ids of each document
  std::vector<int> doc_topic;                    // the planted topic of each document
  std::vector<std::vector<double>> topic_words;  // topics x vocab: each topic's p(w|z)
  std::vector<double> background;                // the background's p(w); empty without one
};

// Each document draws one topic uniformly, then each of its words from the
// background with probability background_share, else from its topic.
DirichletCorpus make_dirichlet(const DirichletConfig& cfg);

}  // namespace synth
