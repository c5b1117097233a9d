// The topic map's arithmetic: Jensen-Shannon divergence with worked values,
// the distance matrix of a model's rows, and classical MDS recovering
// configurations whose distances are known.
#include "eval/topic_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct JsdCase {
  std::vector<double> p, q;
  double jsd;  // worked by hand in nats
};

// Worked values: m = (p + q) / 2, JSD = KL(p||m)/2 + KL(q||m)/2.
//   (1, 0) vs (0.5, 0.5): m = (0.75, 0.25),
//     KL(p||m) = ln(4/3) = 0.287682, KL(q||m) = (ln(2/3) + ln 2)/2 = 0.143841
const JsdCase kJsdCases[] = {
    {{1, 0}, {0, 1}, std::log(2.0)},
    {{1, 0}, {0.5, 0.5}, 0.21576155433883565},
    {{0.5, 0.5}, {0.9, 0.1}, 0.10174922507919676},
    {{0.2, 0.3, 0.5}, {0.5, 0.3, 0.2}, 0.06641431438228168},
    {{0.7, 0.3, 0}, {0, 0.4, 0.6}, 0.45412934391478027},
    {{0.25, 0.25, 0.5}, {0.25, 0.25, 0.5}, 0.0},
};

TEST(JsDivergence, WorkedValuesInNatsAndSymmetric) {
  for (const JsdCase& c : kJsdCases) {
    const size_t n = c.p.size();
    EXPECT_NEAR(eval::js_divergence(c.p.data(), c.q.data(), n), c.jsd, 1e-12) << c.jsd;
    EXPECT_NEAR(eval::js_divergence(c.q.data(), c.p.data(), n), c.jsd, 1e-12) << c.jsd;
  }
}

// Rows of a model: K = 4 over W = 5, one row repeated, one far from the rest.
kernel::TopicModel four_rows() {
  kernel::TopicModel m;
  m.K = 4;
  m.W = 5;
  m.pz = {0.25, 0.25, 0.25, 0.25};
  m.pw_z = {0.50, 0.20, 0.10, 0.10, 0.10,  //
            0.10, 0.10, 0.10, 0.20, 0.50,  //
            0.50, 0.20, 0.10, 0.10, 0.10,  // the same as row 0
            0.96, 0.01, 0.01, 0.01, 0.01};
  return m;
}

TEST(JsDistances, SymmetricZeroOnEqualRowsAndTheSquareRootOfTheDivergence) {
  const kernel::TopicModel m = four_rows();
  const std::vector<double> d = eval::js_distances(m);
  ASSERT_EQ(d.size(), 16u);
  for (int a = 0; a < 4; ++a) {
    EXPECT_EQ(d[a * 4 + a], 0.0);
    for (int b = 0; b < 4; ++b) {
      EXPECT_EQ(d[a * 4 + b], d[b * 4 + a]) << a << " " << b;
      const double jsd = eval::js_divergence(&m.pw_z[a * 5], &m.pw_z[b * 5], 5);
      EXPECT_NEAR(d[a * 4 + b], std::sqrt(jsd), 1e-12) << a << " " << b;
      EXPECT_LE(d[a * 4 + b], std::sqrt(std::log(2.0)));
    }
  }
  EXPECT_EQ(d[0 * 4 + 2], 0.0);           // equal rows, exactly
  EXPECT_GT(d[1 * 4 + 3], d[0 * 4 + 1]);  // the far row is farther
}

TEST(JsDistances, RowsWithoutACommonWordAreAtTheBound) {
  kernel::TopicModel m;
  m.K = 2;
  m.W = 4;
  m.pz = {0.5, 0.5};
  m.pw_z = {0.5, 0.5, 0, 0, 0, 0, 0.3, 0.7};
  const std::vector<double> d = eval::js_distances(m);
  EXPECT_NEAR(d[1], std::sqrt(std::log(2.0)), 1e-12);
}

// The n x n Euclidean distances of points of `dims` coordinates each.
std::vector<double> distances(const std::vector<double>& pts, int dims) {
  const int n = static_cast<int>(pts.size()) / dims;
  std::vector<double> d(n * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0;
      for (int a = 0; a < dims; ++a) {
        const double x = pts[i * dims + a] - pts[j * dims + a];
        s += x * x;
      }
      d[i * n + j] = std::sqrt(s);
    }
  return d;
}

void expect_same_distances(const std::vector<double>& want, const std::vector<double>& got, double tol) {
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "entry " << i;
}

TEST(ClassicalMds, PointsOnALineComeBackCentredOnTheFirstAxis) {
  // x = 0, 1, 3, 7 (mean 2.75): the first axis is x - 2.75, its largest
  // entry (4.25) positive; the second axis has nothing left: zeros.
  const std::vector<double> line = {0, 1, 3, 7};
  const std::vector<double> xy = eval::classical_mds(distances(line, 1), 4, 2);
  const double want[] = {-2.75, -1.75, 0.25, 4.25};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(xy[i * 2], want[i], 1e-9) << i;
    EXPECT_NEAR(xy[i * 2 + 1], 0.0, 1e-9) << i;
  }
}

TEST(ClassicalMds, PointsInAPlaneKeepTheirDistances) {
  // Irregular, and a square whose two axes have equal eigenvalues.
  const std::vector<std::vector<double>> planes = {
      {0, 0, 4, 1, 1, 3, -2, 2, 5, -1, 3, 3.5},
      {1, 1, -1, 1, -1, -1, 1, -1},
      {10, 10, 10.5, 10, 10, 13},
  };
  for (const auto& pts : planes) {
    const int n = static_cast<int>(pts.size()) / 2;
    const std::vector<double> d = distances(pts, 2);
    const std::vector<double> xy = eval::classical_mds(d, n, 2);
    expect_same_distances(d, distances(xy, 2), 1e-8);
    // Centred at the origin.
    double sx = 0, sy = 0;
    for (int i = 0; i < n; ++i) sx += xy[i * 2], sy += xy[i * 2 + 1];
    EXPECT_NEAR(sx, 0.0, 1e-9);
    EXPECT_NEAR(sy, 0.0, 1e-9);
  }
}

TEST(ClassicalMds, ThreeDimensionsKeepTheTwoWidestAxesInOrder) {
  // A box 8 x 4 x 0.5 (corners): the map holds the 8- and 4-wide axes, the
  // wider first, each with its largest entry positive.
  std::vector<double> pts;
  for (int i = 0; i < 8; ++i)
    pts.insert(pts.end(), {(i & 1) ? 4.0 : -4.0, (i & 2) ? 2.0 : -2.0, (i & 4) ? 0.25 : -0.25});
  const std::vector<double> xy = eval::classical_mds(distances(pts, 3), 8, 2);
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(std::fabs(xy[i * 2]), 4.0, 1e-8) << i;
    EXPECT_NEAR(std::fabs(xy[i * 2 + 1]), 2.0, 1e-8) << i;
  }
  // Sign: the first entry of the largest magnitude is positive.
  EXPECT_GT(xy[0], 0.0);
  EXPECT_GT(xy[1], 0.0);
  // Point 0 and point 1 differ in x only: on the map too.
  EXPECT_NEAR(xy[0] + xy[2], 0.0, 1e-8);
  EXPECT_NEAR(xy[1] - xy[3], 0.0, 1e-8);
}

TEST(ClassicalMds, EqualPointsAndASinglePointSitAtTheOrigin) {
  EXPECT_EQ(eval::classical_mds(std::vector<double>(9, 0.0), 3, 2), std::vector<double>(6, 0.0));
  EXPECT_EQ(eval::classical_mds({0.0}, 1, 2), std::vector<double>(2, 0.0));
}

TEST(TopicMap, ModelRowsMappedKeepTheirJsDistancesWhenTheyFitAPlane) {
  // Three topics: any three distances fit a plane exactly.
  kernel::TopicModel m = four_rows();
  m.K = 3;
  m.pw_z.resize(15);
  m.pw_z[10] = 0.3, m.pw_z[11] = 0.3, m.pw_z[12] = 0.2, m.pw_z[13] = 0.1, m.pw_z[14] = 0.1;
  const std::vector<double> d = eval::js_distances(m);
  expect_same_distances(d, distances(eval::classical_mds(d, 3, 2), 2), 1e-9);
}

}  // namespace
