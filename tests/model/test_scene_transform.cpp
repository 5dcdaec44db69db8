// Moving scenes, and the height look-ups of analysis points.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/scene.h"
#include "mirror_cases.h"
#include "scene_test_util.h"

using namespace scene_test;

namespace {

// Two cubes' sides, outward rings, plus a concave roof-like face.
void fillScene(Groupe& g) {
  addBox(g, 0, 0, 0, 2, 2, 2);
  addBox(g, 3, 1, 0, 1, 1, 1);
  Ring l = flat({0, 0, 4, 0, 4, 1, 1, 1, 1, 4, 0, 4}, 3);
  ASSERT_GE(g.addContour(l.data(), 6, true), 0);
  g.nbEdges = 2;
  g.edges = static_cast<float*>(std::malloc(sizeof(float) * 12));
  // Two edges of two ends each, three floats per end, give the 12 values. The ends (4, 5, 6) and
  // (-1, -2, -3) lie outside the faces, which matters for the box check in
  // FacesEdgesPlanesAndBoxStayConsistent.
  const float e[12] = {0, 0, 0, 1, 2, 3, 4, 5, 6, -1, -2, -3};
  std::memcpy(g.edges, e, sizeof(e));
}

// One set of arguments for Groupe::transform, in the order the tests pass them, with a label for
// failure messages. The angle is in degrees, and scale 1 with everything else zero or false leaves
// the scene as it is.
struct Transform {
  const char* what;
  float dx, dy, dz, angle, scale;
  bool mx, my, swap;
};

// Each of the first six rows uses one feature alone; the last two combine them. In "everything"
// the swap turns the y mirror off, so swap and x mirror are two reflections and the rings keep
// their direction, while the last row has one reflection and reverses them.
const Transform kTransforms[] = {
    {"offsets", 1.5f, -2, 3, 0, 1, false, false, false},
    {"rotation", 0, 0, 0, 30, 1, false, false, false},
    {"scale", 0, 0, 0, 0, 2.5f, false, false, false},
    {"mirror x", 0, 0, 0, 0, 1, true, false, false},
    {"mirror y", 0, 0, 0, 0, 1, false, true, false},
    {"swap y z", 0, 0, 0, 0, 1, false, false, true},
    {"everything", 2, 1, -1, 135, 0.5f, true, true, true},
    {"rotation, offsets and one mirror", -3, 4, 0.5f, -60, 3, false, true, false},
};

// Expected image of a point, written from the transform's definition:
// swap, then rotation by -angle about z after the offsets, scale, mirrors.
void expected(const Transform& t, const float* in, float* out) {
  float x = in[0], y = in[1], z = in[2];
  bool my = t.my;
  // A swap alone also negates the new y, which makes it a rotation: (1, 2, 3) becomes (1, -3, 2).
  // Asking for the y mirror as well cancels that negation and leaves the plain exchange (1, 3, 2),
  // a reflection.
  if (t.swap) {
    std::swap(y, z);
    my = !my;
  }
  double a = t.angle * 0.0174532;
  double c = std::cos(a), s = std::sin(a);
  // The offsets are taken from the rotated coordinates, then scale and mirror apply to the
  // difference. With offsets (1, 2, 3) and scale 2, the point (2, 2, 2) goes to (2, 0, -2).
  out[0] = float((c * x + s * y - t.dx) * t.scale * (t.mx ? -1 : 1));
  out[1] = float((c * y - s * x - t.dy) * t.scale * (my ? -1 : 1));
  out[2] = (z - t.dz) * t.scale;
}

// Whether the expected map reflects space: the sign of the determinant of
// its linear part, read from the images of the unit vectors.
bool expectedReflects(const Transform& t) {
  // Subtracting the image of the origin removes the offsets, so the images of the unit vectors
  // become the columns of the linear part alone.
  const float origin[3] = {0, 0, 0};
  float o[3];
  expected(t, origin, o);
  double m[3][3];
  for (int j = 0; j < 3; j++) {
    float u[3] = {0, 0, 0}, v[3];
    u[j] = 1;
    expected(t, u, v);
    for (int i = 0; i < 3; i++) m[i][j] = double(v[i]) - o[i];
  }
  // The determinant's size is the cube of the scale: mirror x gives -1, "everything" gives 0.5
  // cubed, +0.125. Scales in the table are positive, so the sign depends only on the mirrors and
  // the swap.
  double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  return det < 0;
}

}  // namespace

TEST(SceneTransform, SwapAloneTurnsTheSceneAboutX) {
  Groupe g(1);
  Ring r = {1, 2, 3, 4, 2, 3, 4, 5, 7};
  ASSERT_EQ(g.addContour(r.data(), 3, true), 0);
  g.transform(0, 0, 0, 0, 1, false, false, true);
  EXPECT_EQ(g.modified, 1);
  // Every point (x, y, z) becomes (x, -z, y), so (4, 5, 7) ends as (4, -7, 5). The points keep
  // their order because a quarter turn does not reflect.
  const float want[] = {1, -3, 2, 4, -3, 2, 4, -7, 5};
  for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(g.contours[0].points[i], want[i]);
}

TEST(SceneTransform, IdentityChangesNothing) {
  Groupe g(1);
  fillScene(g);
  std::vector<float> before(g.contours[0].points, g.contours[0].points + 15);
  g.transform(0, 0, 0, 0, 1, false, false, false);
  EXPECT_EQ(g.modified, 0);
  for (int i = 0; i < 15; i++) EXPECT_EQ(g.contours[0].points[i], before[i]);
}

TEST(SceneTransform, KnownImagesOfAPoint) {
  struct Case {
    const char* what;
    Transform t;
    float in[3], out[3];
  };
  const Case cases[] = {
      {"quarter turn", {"", 0, 0, 0, 90, 1, false, false, false}, {1, 0, 0}, {0, -1, 0}},
      {"offsets then scale", {"", 1, 2, 3, 0, 2, false, false, false}, {2, 2, 2}, {2, 0, -2}},
      {"mirror x", {"", 0, 0, 0, 0, 1, true, false, false}, {1, 2, 3}, {-1, 2, 3}},
      {"mirror y", {"", 0, 0, 0, 0, 1, false, true, false}, {1, 2, 3}, {1, -2, 3}},
      {"swap with mirror y is a plain swap", {"", 0, 0, 0, 0, 1, false, true, true}, {1, 2, 3},
       {1, 3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Groupe g(1);
    g.nbEdges = 1;
    g.edges = static_cast<float*>(std::malloc(sizeof(float) * 6));
    std::memcpy(g.edges, c.in, sizeof(c.in));
    std::memcpy(g.edges + 3, c.in, sizeof(c.in));
    g.transform(c.t.dx, c.t.dy, c.t.dz, c.t.angle, c.t.scale, c.t.mx, c.t.my, c.t.swap);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(g.edges[k], c.out[k], 1e-4);
  }
}

TEST(SceneTransform, FacesEdgesPlanesAndBoxStayConsistent) {
  for (const Transform& t : kTransforms) {
    SCOPED_TRACE(t.what);
    Groupe g(1);
    fillScene(g);
    std::vector<std::vector<float>> before;
    std::vector<double> areas;
    for (int i = 0; i < g.nbContours; i++) {
      before.emplace_back(g.contours[i].points, g.contours[i].points + 3 * g.contours[i].count);
      areas.push_back(faceArea(&g.contours[i]));
    }
    std::vector<float> edges(g.edges, g.edges + 12);
    // A reflection reverses each ring (its first point kept first).
    const bool turned = expectedReflects(t);
    g.transform(t.dx, t.dy, t.dz, t.angle, t.scale, t.mx, t.my, t.swap);
    EXPECT_EQ(g.modified, 1);
    float box[6] = {1e8f, 1e8f, 1e8f, -1e8f, -1e8f, -1e8f};
    for (int i = 0; i < g.nbContours; i++) {
      const Contour& f = g.contours[i];
      double len = std::sqrt(f.plane[0] * f.plane[0] + f.plane[1] * f.plane[1] + f.plane[2] * f.plane[2]);
      EXPECT_NEAR(len, 1, 1e-4);
      for (int k = 0; k < f.count; k++) {
        float want[3];
        // Reading a closed ring backwards from its last point still starts at the old first point,
        // since the two coincide. For a box face of count 5, k = 0 to 4 reads old points 4, 3, 2,
        // 1, 0.
        expected(t, &before[i][3 * (turned ? f.count - 1 - k : k)], want);
        for (int c = 0; c < 3; c++) {
          EXPECT_NEAR(f.points[3 * k + c], want[c], 1e-3);
          box[c] = std::min(box[c], f.points[3 * k + c]);
          box[c + 3] = std::max(box[c + 3], f.points[3 * k + c]);
        }
        EXPECT_NEAR(planeDist(f.points + 3 * k, f.plane), 0, 1e-3);
      }
      EXPECT_NEAR(faceArea(&f), areas[i] * t.scale * t.scale, 1e-3 * areas[i]);
      for (int c = 0; c < 3; c++) EXPECT_NEAR(f.centre[c], (f.box[c] + f.box[c + 3]) / 2, 1e-5);
    }
    // The expected box was gathered from face points only, so the edges reaching outside the faces
    // must not widen the scene's box.
    for (int c = 0; c < 6; c++) EXPECT_FLOAT_EQ(g.box[c], box[c]);
    for (int k = 0; k < 4; k++) {
      float want[3];
      expected(t, &edges[3 * k], want);
      for (int c = 0; c < 3; c++) EXPECT_NEAR(g.edges[3 * k + c], want[c], 1e-3);
    }
  }
}

// Mirrors of a box whose faces are wound outward. After each move every face
// runs its points as its plane's normal says (Newell's normal of the ring
// points with the plane), that normal is the old face's normal mirrored by
// hand and points out of the box; the ring starts at the image of its old
// first point and runs backwards after an odd number of reflections; texture
// coordinates stay with their points. There is no z mirror among the
// transform's choices: it is made of a swap alone (a quarter turn about x)
// followed by a plain swap (the swap with the y mirror).
TEST(SceneTransform, MirroredBoxKeepsItsFacesWoundOutward) {
  std::vector<MirrorCase> cases = mirrorCases();
  cases.push_back({"plain swap of y and z", {{false, true, true}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}});
  cases.push_back(
      {"swap alone: a quarter turn about x", {{false, false, true}}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}});
  // Row i of the matrix gives new coordinate i. One matrix serves both points and normals, which
  // is right only for matrices that keep lengths and angles; a case with scaling would fail the
  // normal comparison.
  auto apply = [](const double m[3][3], const double* v, double* out) {
    for (int i = 0; i < 3; i++) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  };
  for (const MirrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    Groupe g(1);
    addBox(g, 1, 2, 3, 4, 5, 6);
    ASSERT_EQ(g.nbContours, 6);
    const double centre[3] = {3, 4.5, 6};
    // Each point's texture coordinates, a function of where it was.
    auto uvOf = [](const double* p, float* uv) {
      // The four corners of a box face get four different pairs, so a pair attached to the wrong
      // point shows. The corner (1, 2, 3) gets 1 + 20 = 21 and 3 - 0.5 = 2.5.
      uv[0] = float(p[0] + 10 * p[1]);
      uv[1] = float(p[2] - 0.5 * p[0]);
    };
    std::vector<std::vector<double>> before(6);
    std::vector<std::array<double, 3>> normals(6);
    for (int i = 0; i < 6; i++) {
      Contour& f = g.contours[i];
      // The count includes the closing copy of the first point, while the texture array has one
      // pair per distinct point, so loops over uv must stop at n.
      const int n = f.count - 1;
      f.uv = static_cast<float*>(std::malloc(sizeof(float) * 2 * n));
      for (int k = 0; k < n; k++) {
        double p[3] = {f.points[3 * k], f.points[3 * k + 1], f.points[3 * k + 2]};
        uvOf(p, f.uv + 2 * k);
        before[i].insert(before[i].end(), p, p + 3);
      }
      for (int k = 0; k < 3; k++) normals[i][k] = f.plane[k];
      double mid[3];
      for (int k = 0; k < 3; k++) mid[k] = 0.5 * (f.box[k] + f.box[k + 3]) - centre[k];
      ASSERT_GT(normals[i][0] * mid[0] + normals[i][1] * mid[1] + normals[i][2] * mid[2], 0)
          << "the fixture's face " << i << " points outward";
    }
    applyMirrorCalls(&g, c.calls);
    const double det = c.m[0][0] * (c.m[1][1] * c.m[2][2] - c.m[1][2] * c.m[2][1]) -
                       c.m[0][1] * (c.m[1][0] * c.m[2][2] - c.m[1][2] * c.m[2][0]) +
                       c.m[0][2] * (c.m[1][0] * c.m[2][1] - c.m[1][1] * c.m[2][0]);
    double newCentre[3];
    apply(c.m, centre, newCentre);
    for (int i = 0; i < 6; i++) {
      SCOPED_TRACE("face " + std::to_string(i));
      const Contour& f = g.contours[i];
      const int n = f.count - 1;
      ASSERT_EQ(n, 4);
      double nv[3];
      newell(f.points, n, nv);
      const double len = std::sqrt(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2]);
      // Newell's normal is not of unit length, so dividing by its length turns the dot product
      // into the cosine between the ring's direction and the plane's normal. A reversed ring would
      // give about -1.
      EXPECT_GT((nv[0] * f.plane[0] + nv[1] * f.plane[1] + nv[2] * f.plane[2]) / len, 0.9999)
          << "the points run against the plane";
      double want[3];
      apply(c.m, normals[i].data(), want);
      for (int k = 0; k < 3; k++) EXPECT_NEAR(f.plane[k], want[k], 1e-5);
      double mid[3];
      for (int k = 0; k < 3; k++) mid[k] = 0.5 * (f.box[k] + f.box[k + 3]) - newCentre[k];
      EXPECT_GT(f.plane[0] * mid[0] + f.plane[1] * mid[1] + f.plane[2] * mid[2], 0) << "face turned inward";
      for (int k = 0; k < f.count; k++) EXPECT_NEAR(planeDist(f.points + 3 * k, f.plane), 0, 1e-4);
      for (int c3 = 0; c3 < 3; c3++) EXPECT_EQ(f.points[3 * n + c3], f.points[c3]) << "the ring closes";
      for (int k = 0; k < n; k++) {
        // The old point this one came from, and its coordinates.
        const int from = det < 0 ? (n - k) % n : k;
        double img[3];
        apply(c.m, &before[i][3 * from], img);
        for (int c3 = 0; c3 < 3; c3++) EXPECT_NEAR(f.points[3 * k + c3], img[c3], 1e-4) << "point " << k;
        float uv[2];
        uvOf(&before[i][3 * from], uv);
        EXPECT_FLOAT_EQ(f.uv[2 * k], uv[0]) << "point " << k;
        EXPECT_FLOAT_EQ(f.uv[2 * k + 1], uv[1]) << "point " << k;
      }
    }
  }
}

TEST(SceneHeights, HighestFaceAboveAPoint) {
  Groupe g(4);
  Ring ground = flat({-10, -10, 30, -10, 30, 30, -10, 30}, 0);
  Ring roof = flat({0, 0, 10, 0, 10, 10, 0, 10}, 10);
  // A slope over x from 5 to 10, rising from 0 to 5 along x.
  Ring slope = {20, 0, 0, 25, 0, 5, 25, 10, 5, 20, 10, 0};
  Ring wall = {0, 0, 0, 10, 0, 0, 10, 0, 10, 0, 0, 10};
  ASSERT_GE(g.addContour(ground.data(), 4, true), 0);
  ASSERT_GE(g.addContour(roof.data(), 4, true), 0);
  ASSERT_GE(g.addContour(slope.data(), 4, true), 0);
  ASSERT_GE(g.addContour(wall.data(), 4, true), 0);
  struct Case {
    const char* what;
    float point[3];
    int face;  // -1 for none
    float z;
  };
  // lastZ carries over from one case to the next, in this order.
  const Case cases[] = {
      {"point above every face, first look-up: its own z", {5, 5, 50}, -1, 50},
      {"under the roof: the roof, not the ground", {5, 5, 5}, 1, 10},
      {"below the ground: still the highest face", {5, 5, -3}, 1, 10},
      {"on the slope", {22, 5, -1}, 2, 2},
      {"point above every face: the last height found", {5, 5, 50}, -1, 2},
      {"beside every roof, above the ground: its own z", {-5, -5, 1}, -1, 1},
      {"beside every roof, below the ground: the ground", {-5, -5, -1}, 0, 0},
  };
  // The look-up picks the highest face above the point, not the nearest: from (5, 5, -3) the roof
  // at 10 wins over the ground at 0. On the slope, x = 22 gives (22 - 20) * 5 / 5 = 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float z = 12345;
    Contour* f = g.highestContourZ(c.point, &z);
    EXPECT_EQ(f, c.face < 0 ? nullptr : &g.contours[c.face]);
    EXPECT_NEAR(z, c.z, 1e-4);
    EXPECT_NEAR(g.lastZ, c.z, 1e-4);
  }
}

TEST(SceneHeights, EqualHeightsGoToTheFirstFaceAndListsStopAtMax) {
  Groupe g(3);
  Ring a = flat({0, 0, 10, 0, 10, 10, 0, 10}, 4);
  Ring b = flat({5, 5, 15, 5, 15, 15, 5, 15}, 4);
  Ring c = flat({-5, -5, 20, -5, 20, 20, -5, 20}, 8);
  ASSERT_GE(g.addContour(a.data(), 4, true), 0);
  ASSERT_GE(g.addContour(b.data(), 4, true), 0);
  const float p[3] = {7, 7, 0};
  float z;
  EXPECT_EQ(g.highestContourZ(p, &z), &g.contours[0]);
  EXPECT_EQ(z, 4);
  ASSERT_GE(g.addContour(c.data(), 4, true), 0);
  float list[3] = {0, 0, 0};
  // The list follows the order in which the faces were added, not their heights, and equal heights
  // are not merged.
  EXPECT_EQ(g.higherContourZList(p, list, 3), 3);
  EXPECT_EQ(list[0], 4);
  EXPECT_EQ(list[1], 4);
  EXPECT_EQ(list[2], 8);
  EXPECT_EQ(g.higherContourZList(p, list, 2), 2);
  // From z = 5 the two faces at 4 are no longer above, so only the one at 8 is listed, in the
  // first slot.
  const float high[3] = {7, 7, 5};
  EXPECT_EQ(g.higherContourZList(high, list, 3), 1);
  EXPECT_EQ(list[0], 8);
}
