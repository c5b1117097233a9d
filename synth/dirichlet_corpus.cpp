/*
 * Builds a random corpus and returns the distributions it was drawn from along with it.
 * make_dirichlet checks the settings, draws a word distribution for each topic and, if asked, a
 * background, then samples the documents. One generator seeded from the configuration feeds all of
 * these in turn, so adding or reordering a draw changes everything after it.
 */
#include "synth/dirichlet_corpus.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <stdexcept>

namespace synth {

DirichletCorpus make_dirichlet(const DirichletConfig& cfg) {
  // The tests on beta and the share are negated comparisons so that a NaN is rejected too.
  if (cfg.topics < 1 || cfg.vocab < 1 || cfg.docs < 0 || cfg.min_len < 0 || cfg.max_len < cfg.min_len ||
      !(cfg.beta > 0) || !(cfg.background_share >= 0 && cfg.background_share <= 1))
    throw std::invalid_argument("Dirichlet corpus: bad configuration");
  std::mt19937_64 rng(cfg.seed);
  DirichletCorpus c;
  // A Dirichlet draw: independent Gamma(beta, 1) values, normalised.
  std::gamma_distribution<double> gamma(cfg.beta, 1.0);
  std::vector<std::discrete_distribution<int>> topic_dist;
  for (int t = 0; t < cfg.topics; ++t) {
    std::vector<double> g(cfg.vocab);
    for (double& v : g) v = gamma(rng);
    const double sum = std::accumulate(g.begin(), g.end(), 0.0);
    // A draw so small that every value underflowed: one word takes it all.
    if (!(sum > 0)) g[std::uniform_int_distribution<int>(0, cfg.vocab - 1)(rng)] = 1;
    // After the fallback the values already sum to 1 while sum is still 0, so dividing by sum
    // would give NaN.
    const double total = sum > 0 ? sum : 1;
    for (double& v : g) v /= total;
    c.topic_words.push_back(g);
    topic_dist.emplace_back(g.begin(), g.end());
  }
  std::discrete_distribution<int> background_dist;
  if (cfg.background_share > 0) {
    std::vector<int> order(cfg.vocab);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    c.background.assign(cfg.vocab, 0.0);
    // order[r] is the word of rank r. With 3 words and exponent 1 the weights 1, 1/2 and 1/3
    // become 6/11, 3/11 and 2/11 once normalised.
    for (int r = 0; r < cfg.vocab; ++r)
      c.background[order[r]] = 1.0 / std::pow(r + 1.0, cfg.background_zipf);
    const double sum = std::accumulate(c.background.begin(), c.background.end(), 0.0);
    for (double& v : c.background) v /= sum;
    background_dist = std::discrete_distribution<int>(c.background.begin(), c.background.end());
  }
  std::uniform_int_distribution<int> pick_topic(0, cfg.topics - 1);
  std::uniform_int_distribution<int> pick_len(cfg.min_len, cfg.max_len);
  std::bernoulli_distribution from_background(cfg.background_share);
  c.docs.resize(cfg.docs);
  c.doc_topic.resize(cfg.docs);
  for (int d = 0; d < cfg.docs; ++d) {
    const int t = pick_topic(rng);
    c.doc_topic[d] = t;
    const int len = pick_len(rng);
    // The share is tested first, so without a background no draw is spent on the choice and the
    // default-built background_dist is not sampled.
    for (int i = 0; i < len; ++i)
      c.docs[d].push_back(cfg.background_share > 0 && from_background(rng) ? background_dist(rng)
                                                                           : topic_dist[t](rng));
  }
  return c;
}

}  // namespace synth
