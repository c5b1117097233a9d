// A map of a model's topics in two dimensions: the Jensen-Shannon distances
// between their word distributions p(w|z), laid out by classical
// multidimensional scaling so that topics with similar words lie close.
//
//   JSD(p, q)  = 1/2 KL(p || m) + 1/2 KL(q || m),  m = (p + q) / 2,
//                natural logarithms: 0 for equal rows, at most ln 2
//                (rows without a common word); terms with p_i = 0 count 0.
//   d(p, q)    = sqrt(JSD(p, q)), a metric that embeds in Euclidean space.
//   classical MDS of an n x n distance matrix D: B = -1/2 J D^2 J with
//                J = I - (1/n) 1 1^T (D^2 squared element-wise); the
//                coordinates along axis a are v_a * sqrt(lambda_a) for the
//                a-th largest eigenvalue lambda_a of B and its unit
//                eigenvector v_a, found by power iteration with deflation.
//                An axis whose eigenvalue is not positive is all zeros.
//                Sign: each axis is turned so that its entry of largest
//                magnitude (the lowest index among equal ones) is positive.
#pragma once

#include <cstddef>
#include <vector>

#include "kernel/topic_model.h"

namespace eval {

// JSD(p, q) of two distributions of n values each, in nats.
double js_divergence(const double* p, const double* q, size_t n);

// The K x K matrix of sqrt(JSD) between the rows of p(w|z), row-major;
// symmetric with a zero diagonal.
std::vector<double> js_distances(const kernel::TopicModel& m);

// Classical MDS of the n x n symmetric distance matrix `dist` (row-major)
// into `dims` dimensions: n rows of `dims` coordinates, row-major.
std::vector<double> classical_mds(const std::vector<double>& dist, int n, int dims = 2);

}  // namespace eval
