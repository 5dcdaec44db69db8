// Splitting concave faces into convex pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/geometry.h"
#include "model/scene.h"
#include "scene_test_util.h"

using namespace scene_test;

namespace {

Ring comb(int teeth) {
  // A base strip with `teeth` spikes rising from it.
  Ring r;
  r.insert(r.end(), {0, 0, 0, float(2 * teeth), 0, 0});
  for (int t = teeth - 1; t >= 0; t--) {
    r.insert(r.end(), {float(2 * t + 2), 1, 0, float(2 * t + 1.5), 4, 0, float(2 * t + 1), 1, 0});
  }
  // Drop the duplicate where a tooth's right foot meets the next one's left foot.
  Ring out;
  for (size_t i = 0; i < r.size(); i += 3) {
    size_t n = out.size();
    if (n >= 3 && out[n - 3] == r[i] && out[n - 2] == r[i + 1]) continue;
    out.insert(out.end(), r.begin() + i, r.begin() + i + 3);
  }
  return out;
}

Ring star(int tips, float inner, float outer) {
  Ring r;
  for (int i = 0; i < 2 * tips; i++) {
    double a = M_PI * i / tips;
    float rad = (i % 2) ? inner : outer;
    r.insert(r.end(), {float(rad * std::cos(a)), float(rad * std::sin(a)), 0});
  }
  return r;
}

Ring spiral() {
  // A thick square spiral: concave in many places.
  return flat({0, 0, 10, 0, 10, 10, 2, 10, 2, 4, 6, 4, 6, 6, 4, 6, 4, 8, 8, 8, 8, 2, 0, 2});
}

struct Shape {
  std::string what;
  Ring ring;
};

std::vector<Shape> shapes() {
  const float o[3] = {1, 2, 3};
  const float ux[3] = {1, 0, 0}, uz[3] = {0, 0, 1};
  const float t1[3] = {0.6f, 0.8f, 0}, t2[3] = {0, 0.6f, 0.8f};
  Ring l = flat({0, 0, 4, 0, 4, 1, 1, 1, 1, 4, 0, 4});
  Ring u = flat({0, 0, 6, 0, 6, 5, 4, 5, 4, 2, 2, 2, 2, 5, 0, 5});
  std::vector<Shape> s = {
      {"square", flat({0, 0, 3, 0, 3, 3, 0, 3})},
      {"L", l},
      {"L, clockwise", reversed(l)},
      {"U", u},
      {"arrow", flat({0, 0, 4, 2, 0, 4, 1, 2})},
      {"star", star(5, 1, 3)},
      {"star, clockwise", reversed(star(7, 2, 3))},
      {"comb", comb(6)},
      {"spiral", spiral()},
      {"spiral, clockwise", reversed(spiral())},
      {"L standing in a wall", placed(l, o, ux, uz)},
      {"U on a tilted plane", placed(u, o, t1, t2)},
      {"star standing upside down", placed(star(4, 1, 2), o, uz, ux)},
      {"comb of 120 teeth (over 300 points)", comb(120)},
  };
  return s;
}

}  // namespace

TEST(ConcaveSplit, PiecesAreConvexCoverTheFaceAndCarryTheValue) {
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.what);
    Groupe g(1);
    int n = int(shape.ring.size() / 3);
    ASSERT_EQ(g.deconcaviseAddContour(shape.ring.data(), n, 77), 1);
    ASSERT_GT(g.nbContours, 0);
    double total = 0;
    double n0[3];
    newell(shape.ring.data(), n, n0);
    for (int i = 0; i < g.nbContours; i++) {
      const Contour& f = g.contours[i];
      SCOPED_TRACE("piece " + std::to_string(i));
      EXPECT_EQ(f.counter, 77);
      EXPECT_EQ(f.convex, 1);
      EXPECT_TRUE(convex(f.points, f.count - 1));
      double a = faceArea(&f);
      total += a;
      // Inside the face: the piece's centre lies in the original ring, and
      // it turns the same way.
      float c[3];
      average(f.points, f.count - 1, c);
      EXPECT_TRUE(inside(c, shape.ring.data(), n));
      double n1[3];
      newell(f.points, f.count - 1, n1);
      EXPECT_GT(n0[0] * n1[0] + n0[1] * n1[1] + n0[2] * n1[2], 0);
    }
    EXPECT_NEAR(total, ringArea(shape.ring), 1e-4 * ringArea(shape.ring));
  }
}

TEST(ConcaveSplit, ConvexFacesStayWhole) {
  Ring hexagon;
  for (int i = 0; i < 6; i++)
    hexagon.insert(hexagon.end(), {float(std::cos(i * M_PI / 3)), float(std::sin(i * M_PI / 3)), 2});
  Groupe g(1);
  EXPECT_EQ(g.deconcaviseAddContour(hexagon.data(), 6, 5), 1);
  ASSERT_EQ(g.nbContours, 1);
  EXPECT_EQ(g.contours[0].count, 7);
}

TEST(ConcaveSplit, SmallAndDegenerateFaces) {
  struct Case {
    const char* what;
    Ring ring;
    int result;  // -1 refused, 0 the first face's index, 1 split
    int faces;
  };
  const Case cases[] = {
      {"triangle: added as it is", flat({0, 0, 1, 0, 0, 1}), 0, 1},
      {"two points", flat({0, 0, 1, 0}), -1, 0},
      {"four points on a line", flat({0, 0, 1, 1, 2, 2, 3, 3}), -1, 0},
      {"five points on a line", flat({0, 0, 1, 0, 2, 0, 3, 0, 4, 0}), -1, 0},
      {"all points the same", flat({1, 1, 1, 1, 1, 1, 1, 1}), -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Groupe g(1);
    int n = int(c.ring.size() / 3);
    EXPECT_EQ(g.deconcaviseAddContour(c.ring.data(), n, 9), c.result);
    EXPECT_EQ(g.nbContours, c.faces);
    if (c.faces) {
      EXPECT_EQ(g.contours[0].counter, 9);
    }
  }
}
