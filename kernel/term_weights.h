// The conditional topic weights of one term, and the draw from them.
//
// For a term whose words have counts c1, c2 (and c3) in topic k, with the
// term itself removed from the counts, s = 2 * n2[k] + 3 * n3[k] word
// occurrences in topic k and N terms in all:
//   pw1 = (c1 + beta) / (s + beta * W)
//   pw2 = (c2 + beta) / ((s + 1) + beta * W)
//   pw3 = (c3 + beta) / ((s + 2) + beta * W)          (triples only)
//   pk  = (n2[k] + n3[k] + alpha) / (alpha * K + N)
//   weight[k] = ((pk * pw1) * pw2) * pw3               (pairs: (pk * pw1) * pw2)
// Every value is rounded exactly as these expressions order it, so that the
// weights are the same bit for bit wherever they are computed. The
// denominators and pk depend only on a topic's counts; TopicFactors keeps
// them per topic and recomputes a topic's values when its counts change.
#pragma once

#include <cstdint>
#include <vector>

namespace kernel {

// K rounded up to a multiple of 4: the length of every per-topic row of the
// vector kernels (the padding topics get weight 0).
constexpr int padded_topics(int K) { return (K + 3) / 4 * 4; }

// Vectors of per-topic values, padded to a multiple of 4 topics. Padding
// topics get weight 0 and are never drawn.
class TopicFactors {
 public:
  TopicFactors(int K, int W, double alpha, double beta, uint64_t N);

  int topics() const { return K_; }
  // K rounded up to a multiple of 4: the length of every per-topic row.
  int padded() const { return Kp_; }
  double beta() const { return beta_; }

  // One topic's denominators and pk.
  struct Factor {
    double den1, den2, den3, pk;
  };
  // The values of a topic holding n2 pairs and n3 triples.
  Factor factor_of(int n2, int n3) const {
    const int s = 2 * n2 + 3 * n3;
    return {static_cast<double>(s) + beta_w_, static_cast<double>(s + 1) + beta_w_,
            static_cast<double>(s + 2) + beta_w_, (static_cast<double>(n2 + n3) + alpha_) / topic_den_};
  }
  // Recomputes topic k's denominators and pk from its term counts.
  void update(int k, int n2, int n3) {
    const Factor v = factor_of(n2, n3);
    den1_[k] = v.den1;
    den2_[k] = v.den2;
    den3_[k] = v.den3;
    pk_[k] = v.pk;
  }
  Factor factor(int k) const { return {den1_[k], den2_[k], den3_[k], pk_[k]}; }

  const double* den1() const { return den1_.data(); }
  const double* den2() const { return den2_.data(); }
  const double* den3() const { return den3_.data(); }
  const double* pk() const { return pk_.data(); }

 private:
  int K_, Kp_;
  double alpha_, beta_, beta_w_, topic_den_;
  std::vector<double> den1_, den2_, den3_, pk_;
};

// weight[k] for a pair whose words' count rows (padded() ints each, one per
// topic) are c1 and c2; out holds padded() values.
void pair_weights(const TopicFactors& f, const int* c1, const int* c2, double* out);
// The same for a triple with count rows c1, c2, c3.
void triple_weights(const TopicFactors& f, const int* c1, const int* c2, const int* c3, double* out);
// weight[k] for topic k only, from the term's counts in topic k; c3 < 0 for
// a pair. Equal bit for bit to the corresponding element of the above.
// The same from a topic's factor values v.
inline double topic_weight(const TopicFactors::Factor& v, double b, int c1, int c2, int c3) {
  double pw1 = (static_cast<double>(c1) + b) / v.den1;
  double pw2 = (static_cast<double>(c2) + b) / v.den2;
  double w = (v.pk * pw1) * pw2;
  if (c3 >= 0) w = w * ((static_cast<double>(c3) + b) / v.den3);
  return w;
}
inline double topic_weight(const TopicFactors& f, int k, int c1, int c2, int c3) {
  return topic_weight(f.factor(k), f.beta(), c1, c2, c3);
}

// The same weight as the fraction num / den (equal to it up to rounding, not
// bit for bit), so that weights can be compared without a division.
struct WeightFraction {
  double num, den;
};
inline WeightFraction topic_weight_fraction(const TopicFactors::Factor& v, double b, int c1, int c2,
                                            int c3) {
  WeightFraction w{(v.pk * (static_cast<double>(c1) + b)) * (static_cast<double>(c2) + b), v.den1 * v.den2};
  if (c3 >= 0) {
    w.num *= static_cast<double>(c3) + b;
    w.den *= v.den3;
  }
  return w;
}

// Forms the prefix sums of the K weights in `cur` in place (as draw_topic
// does) while computing the next term's weights into `next`, so that the
// serial chain of additions overlaps the divisions. c3 is null for a pair.
void weights_with_prefix(const TopicFactors& f, const int* c1, const int* c2, const int* c3, double* next,
                         double* cur);
// The draw of draw_topic on weights whose prefix sums are already formed.
int search_prefix(const double* prefix, int K, int r);

// Draws a topic from the K non-negative weights w (overwritten with their
// prefix sums, formed in ascending order) and the generator value r in
// 0..32767: the first k whose prefix sum reaches total * (r / 32767.0), or
// K - 1 when none does (a NaN total).
int draw_topic(double* w, int K, int r);

}  // namespace kernel
