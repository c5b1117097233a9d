// Whether a Gibbs run has settled, from its log-likelihood per term at four
// iterations of its course, for a run of any length.
//
// The rule: of a run of n iterations, m = ceil(n / 4) are its last quarter.
// The run has settled when the last quarter raised the log-likelihood per
// term by at most kSettledShare (0.5%) of its whole rise since the random
// start:
//   share = (L(n) - L(n - m)) / (L(n) - L(0)) <= 0.005.
// The share does not depend on the scale of the log-likelihood (which
// differs from corpus to corpus) nor on the run length: a run that is
// still rising gives a large share whether it is 10 or 1000 iterations
// long. On real short texts (one-line package descriptions, K 50) it falls
// from 12% after 10 iterations to 1.2% after 40 and 0.5% near 150, where
// doubling the run improves held-out perplexity by about 1%.
//
// How many more iterations would help: the rise is extrapolated from the
// ratio of the last quarter's rise to the quarter's before it
// (L(n-m) - L(n-2m)). Where a power of the iteration, L(t) = L_inf - C t^-a,
// gives that ratio, the rise is taken to slow so (the slower of the two
// laws, as real corpora slow); where the ratio is too high for any power
// (the rise still slows, but faster at this point of the run), as a
// geometric decay, L(t) = L_inf - C g^t. The smallest run length whose last
// quarter would then give at most 0.5% is the suggestion. When the rise is
// not slowing (the ratio 1 or more, or a run so short that no earlier
// quarter exists) nothing can be extrapolated, and doubling the run is the
// advice.
#pragma once

#include <optional>

namespace eval {

constexpr double kSettledShare = 0.005;

// The iterations whose log-likelihood the check needs, for a run of n >= 1
// iterations (iteration 0: after the random start).
struct ConvergencePoints {
  int start = 0;    // 0
  int earlier = 0;  // n - 2m, clamped to 0
  int quarter = 0;  // n - m
  int end = 0;      // n
};
ConvergencePoints convergence_points(int n);

struct Convergence {
  bool settled = true;
  double share = 0;      // the last quarter's share of the whole rise
  int last_quarter = 0;  // m
  // Unsettled: the run length that would likely settle it; none when the
  // rise is not slowing, or so slowly that the length would exceed 1000 n
  // (then: at least twice n).
  std::optional<long long> settles_at;
};

// The verdict on a run of n iterations from the log-likelihood per term at
// convergence_points(n): l_start, l_earlier, l_quarter, l_end. A run whose
// log-likelihood did not rise at all is taken as settled (there is no
// trend to follow).
Convergence check_convergence(int n, double l_start, double l_earlier, double l_quarter, double l_end);

}  // namespace eval
