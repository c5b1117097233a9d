// TopicPosterior: the topic distribution p(z|d) of one document under a
// trained model, in the modes of kernel/infer_mode.h: sum_b, sub_w and mix
// with the same arithmetic as the btm program's inference, and em, the
// document's own mixture fitted to its terms.
#pragma once

#include <cstddef>
#include <vector>

#include "kernel/fixed_run.h"
#include "kernel/infer_mode.h"
#include "kernel/topic_model.h"
#include "kernel/word_rows.h"

namespace kernel {

class TopicPosterior {
 public:
  // em: at most this many steps of the fixed point from sub_w's row, fewer
  // when a step changes theta by less than kEmTolerance (the sum of the K
  // absolute changes), and kEmSmoothing added to every topic's summed term
  // posteriors in each step (a Dirichlet(1 + s) prior on theta: the estimate
  // is the posterior mode, and no topic reaches 0).
  static constexpr int kEmIterations = 100;
  static constexpr double kEmTolerance = 1e-6;
  static constexpr double kEmSmoothing = 0.01;

  // The model's values must be positive; the window is the pair window.
  TopicPosterior(const TopicModel& model, InferMode mode, int window = fixed_run::pair_window);
  // The same from the rows as they are held (rows.Kp must be padded_topics(K)):
  // rows.pw is taken over, rows.pz copied.
  TopicPosterior(WordRows&& rows, InferMode mode, int window = fixed_run::pair_window);

  int topics() const { return K_; }
  int words() const { return W_; }

  // Writes the document's K values of p(z|d) into out (K values). Word ids
  // at or above W are skipped as btm's inference skips them; ids must not
  // be negative.
  void infer(const int* ws, size_t n, double* out) const;

 private:
  const double* pw(int w) const { return pw_.data() + static_cast<size_t>(w) * Kp_; }
  void sum_b(const int* ws, size_t n, double* out) const;
  void sub_w(const int* ws, size_t n, double* out) const;
  void mix(const int* ws, size_t n, double* out) const;
  void em(const int* ws, size_t n, double* out) const;
  // Adds to acc (Kp values) the posterior of every term of the document
  // under `prior` (Kp values, zeros past K), each normalised: p(z|b) =
  // prior(z) prod_{w in b} p(w|z) / sum_k prior(k) prod_{w in b} p(w|k).
  // Terms whose middle id is at or above W are skipped; one whose largest
  // alone is throws std::out_of_range. Returns the number of terms added.
  size_t add_term_posteriors(const int* ws, size_t n, const double* prior, double* acc) const;

  int K_, Kp_, W_;
  InferMode mode_;
  int window_;
  std::vector<double> pz_;  // p(z), padded with zeros to Kp_
  std::vector<double> pw_;  // p(w|z) word-major: pw_[w * Kp_ + k]
};

}  // namespace kernel
