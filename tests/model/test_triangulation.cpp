// Triangulation of point lists: cleaning, the circle and side tests, the
// Delaunay triangulation (checked for the empty-circle property and against
// the hull's area), the smoothed grid and the nearest-points grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/options.h"
#include "model/scene.h"
#include "model/triangulation.h"
#include "tests/support/recording_bq.h"

namespace {

// Points with the spare room the triangulation needs after the last one.
struct Points {
  std::vector<float> v;
  explicit Points(std::vector<float> xyz) : v(std::move(xyz)) { v.resize(v.size() + 3 * kTriangExtraPoints); }
  float* data() { return v.data(); }
  int count() const { return int(v.size() / 3) - kTriangExtraPoints; }
};

double faceArea2D(const Contour& c) {
  double a = 0;
  for (int i = 0; i < c.count - 1; i++) {
    const float* p = c.points + 3 * i;
    const float* q = c.points + 3 * (i + 1);
    a += double(p[0]) * q[1] - double(q[0]) * p[1];
  }
  return std::fabs(a) / 2;
}

double totalArea(const Groupe* g) {
  double a = 0;
  for (int i = 0; i < g->nbContours; i++) a += faceArea2D(g->contours[i]);
  return a;
}

class Triangulation : public ::testing::Test {
 protected:
  void SetUp() override {
    optionsInit();
    scene = groupeNew(nullptr, 10);
  }
  void TearDown() override { delete scene; }
  Groupe* scene = nullptr;
};

TEST(TriangulationCleaning, SortsByXAndKeepsTheHigherOfTwoPointsInOnePlace) {
  struct Case {
    std::vector<float> in;
    std::vector<float> out;
  } cases[] = {
      {{5, 0, 1, 1, 1, 1, 3, 2, 2}, {1, 1, 1, 3, 2, 2, 5, 0, 1}},
      {{2, 2, 1, 2, 2, 7, 0, 0, 0}, {0, 0, 0, 2, 2, 7}},  // the higher z stays
      {{2, 2, 9, 2, 2, 7, 2, 2, 8}, {2, 2, 9}},
      {{1, 5, 0, 1, 2, 0, 1, 5, 0}, {1, 2, 0, 1, 5, 0}},
      {{NAN, 0, 0, 1, 1, 1}, {1, 1, 1}},  // no place: dropped
      {{}, {}},
  };
  for (Case& c : cases) {
    std::vector<float> p = c.in;
    const int n = validate_pxyz(p.data(), int(p.size() / 3));
    p.resize(3 * n);
    EXPECT_EQ(p, c.out);
  }
}

TEST(TriangulationCircle, CircumcircleAndSide) {
  double xc = 0, yc = 0, r = 0;
  struct Case {
    double xp, yp, x1, y1, x2, y2, x3, y3;
    bool inside;
    double xc, yc, r;
  } cases[] = {
      {0.5, 0.5, 0, 0, 1, 0, 0, 1, true, 0.5, 0.5, std::sqrt(0.5)},
      {1, 1, 0, 0, 1, 0, 0, 1, true, 0.5, 0.5, std::sqrt(0.5)},  // on the circle
      {2, 2, 0, 0, 2, 0, 0, 2, true, 1, 1, std::sqrt(2.0)},
      {3, 3, 0, 0, 2, 0, 0, 2, false, 1, 1, std::sqrt(2.0)},
      {0, 5, -4, 0, 0, 4, 4, 0, false, 0, 0, 4},
      {0, 0, 10, 10, 0, 20, -10, 10.0005, true, 0, 10, 10},  // a nearly level pair
  };
  for (const Case& c : cases) {
    EXPECT_EQ(circumcircle(c.xp, c.yp, c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, &xc, &yc, &r), c.inside);
    EXPECT_NEAR(xc, c.xc, 1e-3);
    EXPECT_NEAR(yc, c.yc, 1e-3);
    EXPECT_NEAR(r, c.r, 1e-3);
  }
  // Points on one line have no circle.
  EXPECT_FALSE(circumcircle(0, 0, 0, 0, 1, 0, 2, 0.0001, &xc, &yc, &r));
  EXPECT_FALSE(circumcircle(5, 5, 0, 0, 1, 1, 2, 2, &xc, &yc, &r));

  struct Side {
    double xp, yp;
    int side;
  } sides[] = {{0, 1, -1}, {0, -1, 1}, {5, 0, 0}};
  for (const Side& s : sides) EXPECT_EQ(whichside(s.xp, s.yp, 0, 0, 1, 0), s.side) << s.xp << "," << s.yp;
}

TEST_F(Triangulation, MethodOptionChoosesAndUnknownMethodsAddNothing) {
  struct Case {
    int method;
    int result;
    int faces;
  } cases[] = {{0, -1, 0}, {4, -1, 0}, {3, 1, 2}, {2, 1, 2 * 9 * 9}, {1, 2, 2 * 10 * 10}};
  bqSetOption(kGriddingXcells, 10);
  bqSetOption(kGriddingYcells, 10);
  for (const Case& c : cases) {
    Groupe* g = groupeNew(nullptr, 1);
    Points p({0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0});
    bqSetOption(kTriangMethod, c.method);
    EXPECT_EQ(groupeTriangulatePoints(g, p.data(), p.count()), c.result) << c.method;
    EXPECT_EQ(g->nbContours, c.faces) << c.method;
    delete g;
  }
}

TEST_F(Triangulation, DelaunayTrianglesHaveEmptyCirclesAndCoverTheHull) {
  // Scattered points inside a square whose corners are given: the hull is the
  // square. (Points right on the hull would make near-flat triangles there,
  // whose circles reach the enclosing triangle's vertices: the sweep misses
  // those, as Bowyer-Watson with a finite enclosing triangle does.)
  std::vector<float> xyz = {-10, -10, 1, 110, -10, 2, 110, 110, 3, -10, 110, 4};
  unsigned seed = 12345;
  for (int i = 0; i < 400; i++) {
    seed = seed * 1103515245u + 12345u;
    const float x = float((seed >> 8) % 10000) / 100.0f;
    seed = seed * 1103515245u + 12345u;
    const float y = float((seed >> 8) % 10000) / 100.0f;
    xyz.insert(xyz.end(), {x, y, x * 0.1f});
  }
  const std::vector<float> original = xyz;
  Points p(xyz);
  ASSERT_EQ(delaunay_triangulate(scene, p.data(), p.count(), false), 1);
  const int n = validate_pxyz(p.data(), p.count());
  EXPECT_EQ(scene->nbContours, 2 * n - 2 - 4);  // 2n - 2 - hull points
  EXPECT_NEAR(totalArea(scene), 120.0 * 120.0, 1e-2);
  for (int f = 0; f < scene->nbContours; f++) {
    const float* t = scene->contours[f].points;
    double xc = NAN, yc = NAN, r = NAN;
    circumcircle(t[0], t[1], t[0], t[1], t[3], t[4], t[6], t[7], &xc, &yc, &r);
    ASSERT_FALSE(std::isnan(xc)) << "face " << f;
    for (size_t k = 0; k < original.size(); k += 3) {
      const double d = std::hypot(original[k] - xc, original[k + 1] - yc);
      EXPECT_GE(d, r - 1e-3 * r) << "face " << f << " holds point " << k / 3;
    }
  }
}

TEST_F(Triangulation, DelaunayEdgeCases) {
  struct Case {
    std::vector<float> points;
    int faces;
  } cases[] = {
      {{0, 0, 0, 5, 0, 0, 9, 0, 0}, 0},              // one level line: no circle, no triangle
      {{0, 0, 0, 1, 1, 0, 2, 2, 0}, 0},              // one sloping line
      {{0, 0, 0, 0, 0, 5, 4, 0, 0, 0, 3, 0}, 1},     // a repeated place keeps one point
      {{0, 0, 0, 10, 0, 0, 20, 0, 0, 0, 10, 0, 10, 10, 0, 20, 10, 0}, 4},  // a regular grid
      {{7, 7, 7}, 0},
  };
  for (const Case& c : cases) {
    Groupe* g = groupeNew(nullptr, 1);
    Points p(c.points);
    EXPECT_EQ(delaunay_triangulate(g, p.data(), p.count(), false), 1);
    EXPECT_EQ(g->nbContours, c.faces) << c.points.size() / 3 << " points";
    delete g;
  }
}

TEST_F(Triangulation, OutlineKeepsTrianglesInsideThePointsRing) {
  // An L-shaped ring: the notch's triangles fall outside it.
  Points p({0, 0, 0, 20, 0, 0, 20, 10, 0, 10, 10, 0, 10, 20, 0, 0, 20, 0});
  ASSERT_EQ(delaunay_triangulate(scene, p.data(), p.count(), true), 1);
  EXPECT_NEAR(totalArea(scene), 300.0, 1e-3);
}

TEST_F(Triangulation, SmoothGridLiesOnTheTrianglesAndStaysInsideTheHull) {
  // A tilted plane z = 2x + 3y sampled on a triangle: the grid reproduces the
  // plane, and cells reaching outside the triangle are left out.
  Points p({0, 0, 0, 10, 0, 20, 0, 10, 30, 3, 3, 15, 2, 5, 19});
  const int triangles = smooth_gridding_triangulate(scene, p.data(), p.count(), 10, 10);
  EXPECT_EQ(triangles, 5);
  ASSERT_GT(scene->nbContours, 0);
  // Cells of 1 x 1 whose four corners are in the triangle x + y <= 10.
  EXPECT_EQ(scene->nbContours, 2 * 45);
  for (int f = 0; f < scene->nbContours; f++) {
    const Contour& c = scene->contours[f];
    for (int i = 0; i < c.count - 1; i++) {
      const float* q = c.points + 3 * i;
      EXPECT_NEAR(q[2], 2 * q[0] + 3 * q[1], 1e-3);
      EXPECT_LE(q[0] + q[1], 10.0001f);
    }
  }
}

TEST_F(Triangulation, SmoothGridOfASquareFillsEveryCell) {
  Points p({0, 0, 5, 30, 0, 5, 30, 20, 5, 0, 20, 5, 12, 7, 5});
  EXPECT_EQ(smooth_gridding_triangulate(scene, p.data(), p.count(), 6, 4), 4);
  EXPECT_EQ(scene->nbContours, 2 * 6 * 4);
  EXPECT_NEAR(totalArea(scene), 600.0, 1e-2);
}

TEST_F(Triangulation, NearestGridWeighsTheTwoNearestPoints) {
  // Two points only: every node takes its height from both, and the node on
  // the second point (scanned last, so it is found as the nearest after the
  // first) still has a second point to weigh with.
  Points p({0, 0, 1, 10, 10, 3});
  ASSERT_EQ(nearest_gridding_triangulate(scene, p.data(), p.count(), 3, 3), 1);
  ASSERT_EQ(scene->nbContours, 2 * 2 * 2);
  for (int f = 0; f < scene->nbContours; f++) {
    const Contour& c = scene->contours[f];
    for (int i = 0; i < c.count - 1; i++) {
      const float* q = c.points + 3 * i;
      ASSERT_TRUE(std::isfinite(q[2]));
      EXPECT_GE(q[2], 1.0f);
      EXPECT_LE(q[2], 3.0f);
      if (q[0] == 0 && q[1] == 0) {
        EXPECT_FLOAT_EQ(q[2], 1.0f);
      }
      if (q[0] == 10 && q[1] == 10) {
        EXPECT_FLOAT_EQ(q[2], 3.0f);
      }
      if (q[0] == 10 && q[1] == 0) {
        EXPECT_FLOAT_EQ(q[2], 2.0f);
      }  // halfway between
    }
  }
}

TEST_F(Triangulation, NearestGridCopesWithPointsOnANode) {
  // Two points on the node (0, 0): their distances are both 0.
  Points p({0, 0, 1, 0, 0, 3, 10, 0, 5, 0, 10, 7, 10, 10, 9});
  ASSERT_EQ(nearest_gridding_triangulate(scene, p.data(), p.count(), 2, 2), 1);
  ASSERT_EQ(scene->nbContours, 2);
  const float* q = scene->contours[0].points;
  EXPECT_FLOAT_EQ(q[2], 2.0f);  // the node at (0, 0)
  for (int f = 0; f < scene->nbContours; f++)
    for (int i = 0; i < 9; i++) EXPECT_TRUE(std::isfinite(scene->contours[f].points[i]));
}

TEST_F(Triangulation, NearestGridMatchesAPlainSearchOfAllPoints) {
  // Points on a coarse lattice: many nodes are equally far from several
  // points, where the earlier point in the list must win.
  std::vector<float> xyz;
  unsigned seed = 99;
  for (int i = 0; i < 300; i++) {
    seed = seed * 1103515245u + 12345u;
    const float x = float((seed >> 8) % 21) * 5.0f;
    seed = seed * 1103515245u + 12345u;
    const float y = float((seed >> 8) % 13) * 5.0f;
    xyz.insert(xyz.end(), {x, y, float(i)});
  }
  Points p(xyz);
  const int nx = 9, ny = 7;
  ASSERT_EQ(nearest_gridding_triangulate(scene, p.data(), p.count(), nx, ny), 1);
  ASSERT_EQ(scene->nbContours, 2 * (nx - 1) * (ny - 1));
  float xmin = 1e9, xmax = -1e9, ymin = 1e9, ymax = -1e9;
  for (size_t k = 0; k < xyz.size(); k += 3) {
    xmin = std::fmin(xmin, xyz[k]);
    xmax = std::fmax(xmax, xyz[k]);
    ymin = std::fmin(ymin, xyz[k + 1]);
    ymax = std::fmax(ymax, xyz[k + 1]);
  }
  const double dx = (double(xmax) - xmin) / (nx - 1), dy = (double(ymax) - ymin) / (ny - 1);
  // Node (i, j) is the first point of the first face of cell (i + 1, j + 1).
  for (int j = 0; j < ny - 1; j++) {
    for (int i = 0; i < nx - 1; i++) {
      const double x = xmin + i * dx, y = ymin + j * dy;
      int n1 = -1, n2 = -1;
      double d1 = 0, d2 = 0;
      for (size_t k = 0; k < xyz.size() / 3; k++) {
        const double d = std::hypot(xyz[3 * k] - x, xyz[3 * k + 1] - y);
        if (n1 < 0 || d < d1) {
          n2 = n1;
          d2 = d1;
          n1 = int(k);
          d1 = d;
        } else if (n2 < 0 || d < d2) {
          n2 = int(k);
          d2 = d;
        }
      }
      const float z1 = xyz[3 * n1 + 2], z2 = xyz[3 * n2 + 2];
      const float expected = d1 + d2 > 0 ? float((z1 * d2 + z2 * d1) / (d1 + d2)) : (z1 + z2) / 2;
      const Contour& face = scene->contours[2 * (j * (nx - 1) + i)];
      EXPECT_FLOAT_EQ(face.points[2], expected) << "node " << i << "," << j;
    }
  }
}

TEST_F(Triangulation, NearestGridSizes) {
  struct Case {
    int x, y, faces;
  } cases[] = {{50, 50, 2 * 49 * 49}, {2, 2, 2}, {5, 1, 0}, {1, 5, 0}, {0, 0, 0}, {-3, 4, 0}};
  for (const Case& c : cases) {
    Groupe* g = groupeNew(nullptr, 1);
    Points p({0, 0, 0, 10, 0, 1, 0, 10, 2, 10, 10, 3});
    EXPECT_EQ(nearest_gridding_triangulate(g, p.data(), p.count(), c.x, c.y), 1);
    EXPECT_EQ(g->nbContours, c.faces) << c.x << "x" << c.y;
    delete g;
  }
}

TEST_F(Triangulation, FailuresAreReportedThroughTheApplicationObject) {
  bq_test::RecordingBQGuard guard;
  // No scene to fill is a refusal, not a crash; nothing to report.
  Points p({0, 0, 0, 1, 0, 0, 0, 1, 0});
  EXPECT_EQ(delaunay_triangulate(nullptr, p.data(), p.count(), false), -1);
  EXPECT_EQ(smooth_gridding_triangulate(nullptr, p.data(), p.count(), 5, 5), -1);
  EXPECT_EQ(nearest_gridding_triangulate(nullptr, p.data(), p.count(), 5, 5), -1);
  EXPECT_TRUE(guard.bq.messages.empty());
}

}  // namespace
