/*
 * Mixes the topics' word rows into p(w), inverts them by Bayes' rule into p(z|w), and scores each
 * word from both. The pw given to word_saliency() must come from the same model, or a word's q
 * would not sum to 1.
 */
#include "eval/word_saliency.h"

#include <cmath>

namespace eval {

std::vector<double> word_probabilities(const kernel::TopicModel& m) {
  std::vector<double> pw(m.W, 0.0);
  for (int k = 0; k < m.K; ++k)
    for (int w = 0; w < m.W; ++w) pw[w] += m.pz[k] * m.pw(k, w);
  return pw;
}

std::vector<double> topics_of_word(const kernel::TopicModel& m, int w, double pw) {
  std::vector<double> out(m.K, 0.0);
  // A word of zero probability keeps all zeros rather than dividing by zero, so its saliency is 0.
  if (!(pw > 0)) return out;
  for (int k = 0; k < m.K; ++k) out[k] = m.pz[k] * m.pw(k, w) / pw;
  return out;
}

std::vector<double> word_saliency(const kernel::TopicModel& m, const std::vector<double>& pw) {
  std::vector<double> out(m.W, 0.0);
  for (int w = 0; w < m.W; ++w) {
    const std::vector<double> q = topics_of_word(m, w, pw[w]);
    double kl = 0;
    for (int k = 0; k < m.K; ++k)
      if (q[k] > 0 && m.pz[k] > 0) kl += q[k] * std::log(q[k] / m.pz[k]);
    // With two topics of p(z) 0.5, a word found in only one has kl = log 2, so pw 0.1 gives about
    // 0.069.
    out[w] = pw[w] * kl;
  }
  return out;
}

}  // namespace eval
