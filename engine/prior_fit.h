// Learned priors: the symmetric Dirichlet prior beta on the topics' word
// distributions that makes the current topic-word counts most likely
// (the evidence p(counts | beta), the topics' distributions integrated
// out), by Minka's fixed-point iteration ("Estimating a Dirichlet
// distribution", 2000, eq. 55 for the symmetric case):
//
//   beta' = beta * sum_k sum_w [psi(n_wk + beta) - psi(beta)]
//                / (W * sum_k [psi(n_k + W beta) - psi(W beta)])
//
// with n_wk the count of word w in topic k (each of a term's 2 or 3 words
// counts once in its topic: the cells of TopicCounts) and n_k = sum_w n_wk
// = 2 n2_k + 3 n3_k. The iteration starts at the current beta and runs
// until a step changes beta by less than 1e-9 of it. The counts enter
// only through how many cells hold each count and the topics' lengths,
// summed in a fixed order, so the same counts give the same bits on every
// thread count and process.
//
// alpha is not learned: the model has one topic mixture for the whole
// corpus, so its counts are a single draw of N terms from p(z); alpha
// enters p(z) only as (n_k + alpha) / (N + K alpha), a shift of K alpha / N
// (1e-3 for K 50, alpha 5 and 250,000 terms), and one draw says almost
// nothing about the Dirichlet it came from.
#pragma once

#include "engine/topic_counts.h"

namespace engine {

// Iterations after which a fit of beta starts when none are given: the
// first sweeps move the labels far from their uniform start, and counts of
// labels drawn at random would ask for a flat prior.
constexpr int kDefaultOptimizeBurnIn = 50;

// psi(x), the digamma function, for x > 0 (absolute error below 1e-12).
double digamma(double x);

// The beta that maximises the evidence of the counts of topics
// [first_topic, K) over W words, from `beta`. Topics before first_topic
// (a background topic, whose words are not drawn from the prior) are left
// out. With no word in those topics, `beta` itself.
double fit_symmetric_beta(const TopicCounts& counts, int K, int W, int first_topic, double beta);

}  // namespace engine
