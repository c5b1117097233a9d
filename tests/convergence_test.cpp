// The convergence check on courses planted from known laws: it must tell a
// rising course from a settled one at any run length, and its suggestion
// must be the length at which the planted law's last quarter falls to the
// threshold.
#include "eval/convergence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using Course = std::function<double(int)>;

eval::Convergence check(int n, const Course& l) {
  const eval::ConvergencePoints p = eval::convergence_points(n);
  EXPECT_EQ(p.end, n);
  return eval::check_convergence(n, l(p.start), l(p.earlier), l(p.quarter), l(p.end));
}

// The share of the last quarter of a run of `len` iterations of `l`.
double share(long long len, const Course& l) {
  const long long m = (len + 3) / 4;
  return (l(static_cast<int>(len)) - l(static_cast<int>(len - m))) / (l(static_cast<int>(len)) - l(0));
}

TEST(Convergence, ThePointsAreTheStartAndTheLastTwoQuarters) {
  struct Case {
    int n, earlier, quarter;
  } cases[] = {{1, 0, 0}, {2, 0, 1}, {4, 2, 3}, {10, 4, 7}, {13, 5, 9}, {500, 250, 375}};
  for (const Case& c : cases) {
    const eval::ConvergencePoints p = eval::convergence_points(c.n);
    EXPECT_EQ(p.start, 0) << c.n;
    EXPECT_EQ(p.earlier, c.earlier) << c.n;
    EXPECT_EQ(p.quarter, c.quarter) << c.n;
  }
}

// L(t) = -10 - 4 t^-a after a random start at -20: the suggestion is the
// first length whose last quarter gives at most 0.5% of the rise.
TEST(Convergence, APowerLawIsExtrapolatedToWhereItSettles) {
  for (double a : {0.6, 1.0, 1.7})
    for (int n : {8, 10, 40, 100}) {
      const Course l = [a](int t) { return t == 0 ? -20.0 : -10.0 - 4.0 * std::pow(t, -a); };
      long long want = n;
      while (share(want, l) > eval::kSettledShare) ++want;
      const eval::Convergence c = check(n, l);
      if (want == n) {
        EXPECT_TRUE(c.settled) << "a " << a << ", n " << n;
        continue;
      }
      EXPECT_FALSE(c.settled) << "a " << a << ", n " << n;
      EXPECT_NEAR(c.share, share(n, l), 1e-12);
      EXPECT_EQ(c.last_quarter, (n + 3) / 4);
      ASSERT_TRUE(c.settles_at) << "a " << a << ", n " << n;
      EXPECT_NEAR(static_cast<double>(*c.settles_at), static_cast<double>(want), 1.0 + 0.01 * want)
          << "a " << a << ", n " << n;
    }
}

// A chain that approaches its level at a rate of e^-t/8: unsettled after
// 10 iterations for any scale of the log-likelihood, where the two last
// quarters' ratio is too high for a power law and the geometric decay
// (exact here) gives the length at which it settles; settled after 200.
TEST(Convergence, AnExponentialApproachFiresEarlyAndIsSilentLate) {
  for (double scale : {0.01, 1.0, 300.0}) {
    const Course l = [scale](int t) { return scale * (-10.0 - 5.0 * std::exp(-t / 8.0)); };
    long long want = 10;
    while (share(want, l) > eval::kSettledShare) ++want;
    const eval::Convergence early = check(10, l);
    EXPECT_FALSE(early.settled) << scale;
    EXPECT_GT(early.share, 0.1) << scale;
    ASSERT_TRUE(early.settles_at) << scale;
    EXPECT_NEAR(static_cast<double>(*early.settles_at), static_cast<double>(want), 1.0) << scale;
    EXPECT_TRUE(check(200, l).settled) << scale;
    EXPECT_TRUE(check(1000, l).settled) << scale;
  }
}

TEST(Convergence, NoTrendToFollowOrNoSlowingGivesNoLength) {
  // A straight rise does not slow: unsettled, and no length can be named.
  const eval::Convergence linear = check(40, [](int t) { return -20.0 + 0.1 * t; });
  EXPECT_FALSE(linear.settled);
  EXPECT_NEAR(linear.share, 0.25, 1e-12);
  EXPECT_FALSE(linear.settles_at);
  // One iteration: all of the rise is its last quarter, nothing before it.
  const eval::Convergence one = check(1, [](int t) { return t == 0 ? -20.0 : -15.0; });
  EXPECT_FALSE(one.settled);
  EXPECT_FALSE(one.settles_at);
  // A course that never rose, or fell: nothing to follow.
  EXPECT_TRUE(check(20, [](int) { return -12.0; }).settled);
  EXPECT_TRUE(check(20, [](int t) { return -12.0 - 0.01 * t; }).settled);
}

}  // namespace
