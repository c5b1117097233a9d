#include "eval/convergence.h"

#include <cmath>
#include <functional>

namespace eval {

namespace {

// The longest run the extrapolation suggests, as a multiple of n.
constexpr long long kReach = 1000;

int last_quarter(long long n) { return static_cast<int>((n + 3) / 4); }

// The power law's rise between iterations a and b, without C.
double power_rise(double a, double b, double p) { return std::pow(a, -p) - std::pow(b, -p); }

}  // namespace

ConvergencePoints convergence_points(int n) {
  const int m = last_quarter(n);
  return {0, n - 2 * m > 0 ? n - 2 * m : 0, n - m, n};
}

Convergence check_convergence(int n, double l_start, double l_earlier, double l_quarter, double l_end) {
  Convergence c;
  const int m = last_quarter(n);
  c.last_quarter = m;
  const double total = l_end - l_start, recent = l_end - l_quarter;
  if (!(total > 0) || !std::isfinite(total) || !std::isfinite(recent)) return c;
  c.share = recent / total;
  if (c.share <= kSettledShare) return c;
  c.settled = false;
  // The exponent a of t^-a from the two last quarters' rises, by bisection:
  // their ratio falls from its value at a -> 0 towards 0 as a grows.
  const double t0 = n - 2 * m, t1 = n - m, t2 = n, before = l_quarter - l_earlier;
  if (t0 < 1 || !(before > 0) || !(recent > 0)) return c;
  const double ratio = recent / before;
  if (ratio >= 1) return c;  // not slowing
  // The rise between iterations x and y of the law, and C, by the law:
  // a power of t where the ratio allows one, else a geometric decay.
  const double flat = std::log(t2 / t1) / std::log(t1 / t0);  // a power law's ratio as a -> 0
  std::function<double(double, double)> law;
  if (ratio < flat) {
    double lo = 1e-6, hi = 64;
    for (int i = 0; i < 100; ++i) {
      const double a = 0.5 * (lo + hi);
      if (power_rise(t1, t2, a) / power_rise(t0, t1, a) > ratio) lo = a;
      else hi = a;
    }
    const double a = 0.5 * (lo + hi);
    law = [a](double x, double y) { return power_rise(x, y, a); };
  } else {
    const double g = std::pow(ratio, 1.0 / m);  // per iteration
    law = [g](double x, double y) { return std::pow(g, x) - std::pow(g, y); };
  }
  const double scale = recent / law(t1, t2);  // C
  // The share of a run of `len` iterations under the law.
  auto share_at = [&](long long len) {
    const double q = static_cast<double>(len - last_quarter(len)), e = static_cast<double>(len);
    return scale * law(q, e) / (total + scale * law(t2, e));
  };
  long long hi_len = n;
  while (share_at(hi_len) > kSettledShare) {
    if (hi_len >= kReach * n) return c;  // barely slowing: no length to name
    hi_len *= 2;
  }
  long long lo_len = hi_len / 2 > n ? hi_len / 2 : n;  // lo_len: still unsettled (or n itself)
  while (hi_len - lo_len > 1) {
    const long long mid = lo_len + (hi_len - lo_len) / 2;
    if (share_at(mid) > kSettledShare) lo_len = mid;
    else hi_len = mid;
  }
  c.settles_at = hi_len;
  return c;
}

}  // namespace eval
