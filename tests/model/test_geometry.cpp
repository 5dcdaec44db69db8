/*
 * Checks geometry routines that work on flat arrays of floats, mostly three per point, with the
 * point count passed separately. Most tests are tables: a loop runs each row through the routine
 * and SCOPED_TRACE adds the row's name to a failure. The ring constants are shared between the
 * plane, area, normal, containment and convexity tests, so changing one shifts expected values in
 * several of them. Routines that edit their input get a local copy or a mutable table row, which
 * keeps the shared rings const. Outputs are often filled with a marker value first, to tell a
 * written result from an untouched one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/geometry.h"

namespace {

using Pts = std::vector<float>;

// Absolute tolerance for coordinates of about unit size; tests whose rotations or square roots
// lose more precision use 1e-4 instead.
constexpr float kEps = 1e-5f;

// Uses EXPECT rather than ASSERT, so a wrong x still lets y and z be reported. Reads three floats
// from got, which must not be null.
void expectPoint(const float* got, float x, float y, float z, float eps = kEps) {
  EXPECT_NEAR(got[0], x, eps);
  EXPECT_NEAR(got[1], y, eps);
  EXPECT_NEAR(got[2], z, eps);
}

// The cast binds before the division, so this is integer division of the float count: the 15
// floats of a closed square give 5 points, its closing repeat included.
int countOf(const Pts& p) { return (int)p.size() / 3; }

// Rings used throughout, with their closing repeat.
const Pts kSquareCCW = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0};
const Pts kSquareCW = {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0};
// An L whose reflex corner (1,1) comes first, counter-clockwise.
const Pts kLFromReflex = {1, 1, 0, 1, 2, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0};
// The same L starting at the origin.
const Pts kLFromOrigin = {0, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0, 1, 2, 0, 0, 2, 0, 0, 0, 0};

// ---- Planes ----

struct PlaneCase {
  const char* name;
  Pts ring;
  // Expected return value; when false, the four coefficients below are not compared.
  bool ok;
  // Coefficients of ax + by + cz + d = 0. For z=2 with the normal up, 2 + d = 0 gives d = -2;
  // turning the ring round flips all the signs, so d becomes 2.
  float a, b, c, d;
};

// The normal follows the ring's direction: counter-clockwise seen from the tip of the normal. Rows
// without a closing repeat show that it is not required.
TEST(Geometry, PlaneOfRing) {
  const PlaneCase cases[] = {
      {"unit square counter-clockwise", kSquareCCW, true, 0, 0, 1, 0},
      {"unit square clockwise", kSquareCW, true, 0, 0, -1, 0},
      {"square at z=2 counter-clockwise", {0, 0, 2, 1, 0, 2, 1, 1, 2, 0, 1, 2, 0, 0, 2}, true, 0, 0, 1, -2},
      {"square at z=2 clockwise", {0, 0, 2, 0, 1, 2, 1, 1, 2, 1, 0, 2, 0, 0, 2}, true, 0, 0, -1, 2},
      {"wall in x=3", {3, 0, 0, 3, 1, 0, 3, 1, 1, 3, 0, 1, 3, 0, 0}, true, 1, 0, 0, -3},
      {"wall in x=3 reversed", {3, 0, 1, 3, 1, 1, 3, 1, 0, 3, 0, 0, 3, 0, 1}, true, -1, 0, 0, 3},
      // The first three points coincide within 0.005: later points give the plane.
      {"coinciding start",
       {0, 0, 0, 0.001f, 0, 0, 0, 0.002f, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
       true, 0, 0, 1, 0},
      {"collinear", {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}, false, 0, 0, 0, 0},
      {"two points", {0, 0, 0, 1, 0, 0}, false, 0, 0, 0, 0},
      {"all coincide but the last", {0, 0, 0, 0.001f, 0, 0, 0, 0.001f, 0, 1, 1, 0}, false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No row expects 9, so a coefficient that was never written fails the comparison.
    float plane[4] = {9, 9, 9, 9};
    // ASSERT leaves the whole test at the first wrong return value, so later rows do not run; the
    // coefficient checks below do let the loop go on.
    ASSERT_EQ(CalculerPlanPoints(c.ring.data(), countOf(c.ring), plane), c.ok);
    if (!c.ok) continue;
    EXPECT_NEAR(plane[0], c.a, kEps);
    EXPECT_NEAR(plane[1], c.b, kEps);
    EXPECT_NEAR(plane[2], c.c, kEps);
    EXPECT_NEAR(plane[3], c.d, kEps);
  }
}

TEST(Geometry, PlaneOfThreePoints) {
  // p0, p1 and p3 share the x axis, while p2 is off it. The edges (2,0,0) and (2,3,0) have a cross
  // product of z = 2*3 = 6, so the expected 1 shows that the normal is scaled to unit length.
  const float p0[3] = {0, 0, 0}, p1[3] = {2, 0, 0}, p2[3] = {2, 3, 0}, p3[3] = {4, 0, 0};
  float plane[4];
  EXPECT_TRUE(CalculerPlan3Points(p0, p1, p2, plane));
  EXPECT_NEAR(plane[2], 1.f, kEps);
  EXPECT_NEAR(plane[3], 0.f, kEps);
  // Collinear: the raw cross product is left in a, b, c.
  EXPECT_FALSE(CalculerPlan3Points(p0, p1, p3, plane));
  expectPoint(plane, 0, 0, 0);
}

TEST(Geometry, PlaneSidesAndProjection) {
  // The plane z=0 with a unit normal upwards: a point's signed distance is simply its z.
  const float ground[4] = {0, 0, 1, 0};
  // Rows sit on both sides of the 0.005 threshold: 0.0049 in size becomes exactly 0, while 0.005
  // itself is kept, so the comparison is strict.
  struct {
    float z;
    float dist;
  } clip[] = {{0.004f, 0.f}, {-0.0049f, 0.f}, {0.006f, 0.006f}, {-1.f, -1.f}, {0.005f, 0.005f}};
  for (const auto& c : clip) {
    // x and y are arbitrary, since the normal has no part along them.
    const float p[3] = {7, -3, c.z};
    EXPECT_FLOAT_EQ(ClippingPrecis(p, ground), c.dist) << c.z;
  }

  // Side codes: 0 when no point is clearly off the plane, 1 for above, -1 for below, 2 when both
  // occur. Points within the tolerance do not vote: heights 1, 0, 0 give 1, not 2.
  struct SideCase {
    const char* name;
    Pts pts;
    int side;
  } sides[] = {
      {"all within tolerance", {0, 0, 0.004f, 1, 0, -0.004f, 5, 5, 0}, 0},
      {"one above", {0, 0, 1, 1, 0, 0, 5, 5, 0}, 1},
      {"one below", {0, 0, 0, 1, 0, -2, 5, 5, 0}, -1},
      {"both sides", {0, 0, 1, 1, 0, -2, 5, 5, 0}, 2},
      {"no point", {}, 0},
  };
  for (const auto& c : sides) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CotePointsPlan(c.pts.data(), countOf(c.pts), ground), c.side);
  }

  // Projection reads the fourth float as the offset of n.x = h.
  const float zIs2[4] = {0, 0, 1, 2};
  // With the normal along z and h = 2, the point at height 5 is 3 too far, so it drops to z = 2.
  // In the convention used by the ground plane above, the same plane would need -2 as its fourth
  // float.
  const float p[3] = {1, 1, 5};
  float out[3];
  ProjeterPointPlan(p, zIs2, out);
  expectPoint(out, 1, 1, 2);
}

TEST(Geometry, LineMeetsPlane) {
  const float ground[4] = {0, 0, 1, -1};  // z = 1
  struct {
    const char* name;
    // The direction need not have unit length. In the slanted row the line falls from z=3 to z=1
    // in t = 2 steps of (1,1,-1), landing on (2,2,1). The row behind the start has t = (1-5)/2 =
    // -2, which is accepted because the whole line counts, not just the forward half.
    float p[3], v[3];
    bool ok;
    float x, y, z;
  } cases[] = {
      {"straight down", {0, 0, 5}, {0, 0, -1}, true, 0, 0, 1},
      {"slanted", {0, 0, 3}, {1, 1, -1}, true, 2, 2, 1},
      {"behind the start counts too", {0, 0, 5}, {0, 0, 2}, true, 0, 0, 1},
      {"parallel", {0, 0, 5}, {1, 0, 0}, false, 0, 0, 0},
      {"nearly parallel", {0, 0, 5}, {1, 0, 0.000009f}, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    float out[3];
    ASSERT_EQ(IntersectionRayonPlan(c.p, c.v, ground, out), c.ok);
    // out has no initial value, so it is read only after a reported hit. The nearly parallel row
    // counts as a miss although a division would still give a finite point, some 444,000 units
    // away.
    if (c.ok) expectPoint(out, c.x, c.y, c.z);
  }
}

// ---- Areas ----

TEST(Geometry, SignedAreas) {
  // Horizontal rings are positive when counter-clockwise seen from above. The L is a 2 by 2 square
  // less a 1 by 1 notch, hence 3; starting at its reflex corner must not change that. Rings with
  // and without a closing repeat both appear.
  struct {
    const char* name;
    Pts ring;
    float area;
  } cases[] = {
      {"unit square counter-clockwise", kSquareCCW, 1.f},
      {"unit square clockwise", kSquareCW, -1.f},
      {"right triangle", {0, 0, 0, 2, 0, 0, 0, 3, 0}, 3.f},
      {"L shape", kLFromOrigin, 3.f},
      {"L shape from its reflex corner", kLFromReflex, 3.f},
      // Vertical faces take their sign from y, then from x.
      {"wall facing -y", {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1}, -1.f},
      {"wall facing +x", {3, 0, 0, 3, 1, 0, 3, 1, 1, 3, 0, 1}, 1.f},
      {"wall facing -x", {3, 0, 1, 3, 1, 1, 3, 1, 0, 3, 0, 0}, -1.f},
      {"two points", {0, 0, 0, 1, 1, 0}, 0.f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(SurfaceSignee(c.ring.data(), countOf(c.ring)), c.area, kEps);
  }
  // A nearly vertical face whose z normal is below 0.1 is signed by y.
  const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, -0.05f, 1};
  // The result is twice the triangle's area. The edges b-a and c-a have the cross product (0, -1,
  // -0.05), whose length is the square root of 1.0025, about 1.00125.
  EXPECT_NEAR(SurfaceTriangle3Dx2(a, b, c), -std::sqrt(1.f + 0.05f * 0.05f), kEps);
}

// Newell's normal is twice the area vector, whatever the ring's size, slope
// and first point; the ring turns counter-clockwise about it.
TEST(Geometry, NewellNormals) {
  // The L has area 3, so its normal is 6 long. For the small slanting face, the edges (0.05,0,0)
  // and (0,0.04,0.03) give an area vector of (0,-0.0015,0.002), doubled in the expected row. It
  // must not be taken for a degenerate face just because it is small.
  struct {
    const char* name;
    Pts ring;
    double n[3];
  } cases[] = {
      {"unit square counter-clockwise", kSquareCCW, {0, 0, 2}},
      {"unit square clockwise", kSquareCW, {0, 0, -2}},
      {"L from its reflex corner", kLFromReflex, {0, 0, 6}},
      {"wall facing -y", {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1}, {0, -2, 0}},
      {"wall facing +x", {3, 0, 0, 3, 1, 0, 3, 1, 1, 3, 0, 1}, {2, 0, 0}},
      // 0.05 wide, slanting: every cross product of its edges is below 0.1.
      {"a small slanting face", {0, 0, 0, 0.05f, 0, 0, 0.05f, 0.04f, 0.03f, 0, 0.04f, 0.03f}, {0, -0.003, 0.004}},
      {"collinear", {0, 0, 0, 1, 0, 0, 2, 0, 0}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    double n[3];
    NormaleNewell(c.ring.data(), countOf(c.ring), n);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(n[k], c.n[k], 1e-6) << k;
  }
}

// ---- Boxes and transforms ----

TEST(Geometry, Boxes) {
  // Layout is the three minima followed by the three maxima, each in x, y, z order.
  float box[6];
  const float one[3] = {1, 2, 3};
  boitePoints(one, 1, box);
  const float zeroSize[6] = {1, 2, 3, 1, 2, 3};
  // Exact comparison is right here: box limits are coordinates picked from the input, with no
  // rounding.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(box[k], zeroSize[k]);

  const Pts pts = {1, 5, -1, -2, 0, 4, 3, 1, 0};
  boitePoints(pts.data(), 3, box);
  const float expect[6] = {-2, 0, -1, 3, 5, 4};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(box[k], expect[k]);

  float c[3] = {9, 9, 9};
  // The expected point is the middle of the bounding box, not the mean of the points: x is
  // (-2+3)/2 = 0.5, whereas the mean would be 2/3.
  Centroide(pts.data(), 3, c);
  expectPoint(c, 0.5f, 2.5f, 1.5f);
  // A null array or a zero count must leave the output as it was, so callers can preset a default.
  float untouched[3] = {9, 9, 9};
  Centroide(nullptr, 3, untouched);
  Centroide(pts.data(), 0, untouched);
  expectPoint(untouched, 9, 9, 9);

  const float other[6] = {-5, 1, 0, 0, 10, 2};
  float sum[6];
  // Takes the smaller minimum and the larger maximum on each axis: x runs from min(-2,-5) = -5 to
  // max(3,0) = 3.
  AdditionnerBoites(box, other, sum);
  const float union_[6] = {-5, 0, -1, 3, 10, 4};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(sum[k], union_[k]);

  float corners[12];
  // The four corners lie at the height passed in, 7, which is outside the box's own z range of -1
  // to 4. They run counter-clockwise from the minimum corner, without a closing repeat.
  pointsBoite(box, 7, corners);
  const float expectCorners[12] = {-2, 0, 7, 3, 0, 7, 3, 5, 7, -2, 5, 7};
  for (int k = 0; k < 12; ++k) EXPECT_EQ(corners[k], expectCorners[k]);
}

TEST(Geometry, Transforms) {
  struct {
    const char* name;
    // The int is the point count and the float an angle in degrees. A positive angle turns
    // clockwise when looking back from the positive end of the axis: about z, (1,0) goes to
    // (0,-1).
    void (*rotate)(float*, int, float);
    float angle;
    float in[3];
    float out[3];
  } rotations[] = {
      {"z by 90", zRotatePoints, 90, {1, 0, 5}, {0, -1, 5}},
      {"z by -90", zRotatePoints, -90, {1, 0, 5}, {0, 1, 5}},
      {"z by 180", zRotatePoints, 180, {1, 2, 0}, {-1, -2, 0}},
      {"y by 90", yRotatePoints, 90, {1, 7, 0}, {0, 7, 1}},
      {"x by 90", xRotatePoints, 90, {4, 1, 0}, {4, 0, -1}},
      {"x by 90 from z", xRotatePoints, 90, {0, 0, 1}, {0, 1, 0}},
  };
  for (const auto& c : rotations) {
    SCOPED_TRACE(c.name);
    // Rotation works in place, so the const row is copied first.
    float p[3] = {c.in[0], c.in[1], c.in[2]};
    c.rotate(p, 1, c.angle);
    expectPoint(p, c.out[0], c.out[1], c.out[2], 1e-4f);
  }

  // The three steps chain on the same array, so their order matters to the expected values. The
  // first point goes from (1,2,3) to (2,0,3.5), then (4,0,7), then to second place. These values
  // are exact in binary, which permits EXPECT_EQ.
  Pts p = {1, 2, 3, -1, 0, 2};
  translatePoints(p.data(), 2, 1, -2, 0.5f);
  EXPECT_EQ(p, (Pts{2, 0, 3.5f, 0, -2, 2.5f}));
  scalePoints(p.data(), 2, 2);
  EXPECT_EQ(p, (Pts{4, 0, 7, 0, -4, 5}));
  // Reverses the order of the points while each keeps its x, y, z order.
  reversePoints(p.data(), 2);
  EXPECT_EQ(p, (Pts{0, -4, 5, 4, 0, 7}));
}

TEST(Geometry, ShiftStartOfArray) {
  const Pts A = {1, 0, 0}, B = {2, 0, 0}, C = {3, 0, 0}, D = {4, 0, 0};
  // Joins points into one flat array, so the rows below read as sequences of letters.
  auto cat = [](std::initializer_list<Pts> parts) {
    Pts r;
    for (const auto& q : parts) r.insert(r.end(), q.begin(), q.end());
    return r;
  };
  // A closed ring of 5 entries has 4 distinct points, so start wraps modulo 4: 5 means B and -1
  // means D. The old closing repeat is dropped and the new first point is repeated at the end. An
  // open array wraps over all its points and gains no repeat.
  struct {
    const char* name;
    Pts in;
    int start;
    bool closed;
    Pts out;
  } cases[] = {
      {"closed ring from 2", cat({A, B, C, D, A}), 2, true, cat({C, D, A, B, C})},
      {"closed ring from 0", cat({A, B, C, D, A}), 0, true, cat({A, B, C, D, A})},
      {"closed ring from 5 wraps", cat({A, B, C, D, A}), 5, true, cat({B, C, D, A, B})},
      {"closed ring from -1", cat({A, B, C, D, A}), -1, true, cat({D, A, B, C, D})},
      {"open array from 1", cat({A, B, C}), 1, false, cat({B, C, A})},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    decalePoints(c.in.data(), countOf(c.in), c.start, c.closed);
    EXPECT_EQ(c.in, c.out);
  }
}

TEST(Geometry, ValidateRing) {
  // A square with a point in the middle of its first edge and a repeated corner.
  Pts ring = {0, 0, 0, 0.5f, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0, 1, 0};
  // Two floats per point, each pair unique, to show which points survive. Of the repeated corner
  // the later copy is kept: 50, 51 stays and 40, 41 goes.
  Pts tex = {10, 11, 20, 21, 30, 31, 40, 41, 50, 51, 60, 61};
  // Survivors are packed at the front of both arrays and their number is returned; what lies after
  // them is not checked. ASSERT guards the comparisons that rely on a count of 4.
  ASSERT_EQ(validatePoints(ring.data(), 6, tex.data()), 4);
  EXPECT_EQ(Pts(ring.begin(), ring.begin() + 12), (Pts{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
  EXPECT_EQ(Pts(tex.begin(), tex.begin() + 8), (Pts{10, 11, 30, 31, 50, 51, 60, 61}));

  struct {
    const char* name;
    Pts pts;
    // Given apart from pts so that a negative count can be tried.
    int count;
    // 0 means that no usable ring is left. In the spike row (2,0,0) is in line with its neighbours
    // but not between them, and one point still goes, leaving 3.
    int result;
  } cases[] = {
      {"triangle", {0, 0, 0, 1, 0, 0, 0, 1, 0}, 3, 3},
      {"triangle with coinciding points", {0, 0, 0, 0.004f, 0, 0, 0, 1, 0}, 3, 0},
      {"triangle first and last coincide", {0, 0, 0, 1, 0, 0, 0.001f, 0.001f, 0}, 3, 0},
      // Three points are only checked for coincidence, not for alignment.
      {"three collinear points", {0, 0, 0, 1, 0, 0, 2, 0, 0}, 3, 3},
      {"collinear points all go", {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}, 4, 0},
      {"a spike back along an edge", {0, 0, 0, 2, 0, 0, 1, 0, 0, 1, 1, 0}, 4, 3},
      {"square kept", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, 4, 4},
      {"closing repeat removed", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0}, 5, 4},
      {"one point", {1, 2, 3}, 1, 0},
      {"no point", {}, 0, 0},
      {"negative count", {}, -1, -1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(validatePoints(c.pts.data(), c.count, nullptr), c.result);
  }
}

// ---- Distances and nearest points ----

TEST(Geometry, Distances) {
  const float o[3] = {0, 0, 0}, p[3] = {1, 2, 2}, q[3] = {3, 4, -7}, r[3] = {0, 0, 5};
  EXPECT_FLOAT_EQ(DistancePoints(o, p), 3.f);
  // z is ignored: the heights 5 and -7 play no part, and the offset (3,4) gives 5.
  EXPECT_FLOAT_EQ(DistancePoints2D(r, q), 5.f);
  const Pts poly = {0, 0, 0, 3, 4, 0, 3, 4, 12};
  // The path is open: 5 + 12 = 17, with no edge back to the start.
  EXPECT_FLOAT_EQ(LongueurPoly(poly.data(), 3), 17.f);
  EXPECT_FLOAT_EQ(LongueurPoly(poly.data(), 1), 0.f);

  // Square without its closing repeat: the closing edge still counts.
  const Pts sq = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  struct {
    const char* name;
    float p[3];
    float dist;
    // Indices of the ends of the nearest edge; 3, 0 is the closing edge from the last point to the
    // first. At the centre all four edges are 0.5 away and the closing edge is expected, so the
    // order of ties is part of the contract.
    int i, j;
    float nx, ny;
  } cases[] = {
      {"left of the closing edge", {-1, 0.5f, 0}, 1.f, 3, 0, 0, 0.5f},
      {"below the first edge", {0.5f, -1, 0}, 1.f, 0, 1, 0.5f, 0},
      {"right of the second edge", {2, 0.5f, 0}, 1.f, 1, 2, 1, 0.5f},
      {"above the third edge", {0.25f, 3, 0}, 2.f, 2, 3, 0.25f, 1},
      {"centre", {0.5f, 0.5f, 0}, 0.5f, 3, 0, 0, 0.5f},
      // Tie between the closing edge and the first: the closing edge stays.
      {"corner tie", {-1, -1, 0}, std::sqrt(2.f), 3, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(DistancePointContour(c.p, sq.data(), 4), c.dist);
    const int32_t* ij = NearestContourSegment(c.p, sq.data(), 4);
    EXPECT_EQ(ij[0], c.i);
    EXPECT_EQ(ij[1], c.j);
    expectPoint(PointMinContour(c.p, sq.data(), 4), c.nx, c.ny, 0);
  }
}

TEST(Geometry, NearestPointOfSegment) {
  const float a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, near_a[3] = {0.001f, 0.001f, 0};
  const float beyond[3] = {5, 1, 0}, before[3] = {-1, 3, 0}, above[3] = {0.5f, 4, 9};
  // The ends are returned as the very input pointers.
  EXPECT_EQ(PointMinSegment(beyond, a, b), b);
  EXPECT_EQ(PointMinSegment(before, a, b), a);
  // The segment from a to near_a is too short to give a direction, so its first end is returned.
  EXPECT_EQ(PointMinSegment(beyond, a, near_a), a);
  // Here t = (0.5*2)/4 = 0.25, inside the segment, so the result cannot be either input and has to
  // live elsewhere.
  const float* m = PointMinSegment(above, a, b);
  EXPECT_NE(m, a);
  EXPECT_NE(m, b);
  expectPoint(m, 0.5f, 0, 0);
  // 2D ignores z in the parameter.
  const float a3[3] = {0, 0, 0}, b3[3] = {2, 0, 10}, p3[3] = {1, 5, -100};
  // In the plane t = 1*2/4 = 0.5, and z is then interpolated to 5. Counting z would give t =
  // -998/104, before the start, and return the first end.
  expectPoint(PointMinSegment2D(p3, a3, b3), 1, 0, 5);
  EXPECT_EQ(PointMinSegment2D(beyond, a, b), b);
}

// ---- Vectors and angles ----

TEST(Geometry, Vectors) {
  float out[3] = {9, 9, 9};
  const float v[3] = {3, 4, 0}, tiny[3] = {1e-7f, 0, 0};
  EXPECT_TRUE(Norme(v, out));
  expectPoint(out, 0.6f, 0.8f, 0);
  float keep[3] = {9, 9, 9};
  // A vector too short to normalise returns false and leaves the output alone.
  EXPECT_FALSE(Norme(tiny, keep));
  expectPoint(keep, 9, 9, 9);
  float same[3] = {0, 0, -2};
  // Input and output may be the same array.
  EXPECT_TRUE(Norme(same, same));
  expectPoint(same, 0, 0, -1);

  const float o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y2[3] = {0, 2, 0}, mx[3] = {-3, 0, 0},
              s60[3] = {1, std::sqrt(3.f), 0};
  // Each vector is given by a start and an end point, and lengths cancel out: for s60 the dot
  // product 1 is divided by 1*2, giving 0.5.
  EXPECT_NEAR(cosAngleVecteurs(o, x, o, y2), 0.f, kEps);
  EXPECT_NEAR(cosAngleVecteurs(o, x, o, mx), -1.f, kEps);
  EXPECT_NEAR(cosAngleVecteurs(o, x, o, s60), 0.5f, kEps);

  // Elevation above the horizontal plane, in radians. A vector of almost no length has no
  // direction, and is expected to point straight up: 0.0005 along x gives a quarter turn, not 0.
  struct {
    float v[3];
    float h;
  } heights[] = {
      {{0, 0, 0}, 1.5707963f}, {{0.0005f, 0, 0}, 1.5707963f}, {{1, 0, 1}, 0.78539816f},
      {{0, 0, -2}, -1.5707963f}, {{5, 5, 0}, 0.f},
  };
  for (const auto& c : heights) EXPECT_NEAR(HauteurPoint(c.v), c.h, 1e-6f);

  // Azimuth and elevation in radians, azimuth turning from x towards y. A float quarter turn has a
  // cosine that is not quite 0, so the exact zero check relies on small components being flushed.
  struct {
    float az, el;
    float out[3];
  } sph[] = {
      {1.5707963f, 0, {0, 1, 0}},
      {0, 1.5707963f, {0, 0, 1}},
      {3.1415926f, 0, {-1, 0, 0}},
      {0.78539816f, 0, {0.70710678f, 0.70710678f, 0}},
  };
  for (const auto& c : sph) {
    float r[3];
    Spherique2Cartesien(c.az, c.el, r);
    // Components below 0.001 are exactly 0.
    for (int k = 0; k < 3; ++k)
      if (c.out[k] == 0.f)
        EXPECT_EQ(r[k], 0.f);
      else
        EXPECT_NEAR(r[k], c.out[k], 1e-6f);
  }

  // With s = x*x + y*y, the point is (2x, 2y, 1-s)/(1+s). For (2,0), s = 4 gives (4,0,-3)/5 =
  // (0.8,0,-0.6); the origin maps to the top of the sphere.
  struct {
    float x, y;
    float out[3];
  } stereo[] = {{0, 0, {0, 0, 1}}, {1, 0, {1, 0, 0}}, {2, 0, {0.8f, 0, -0.6f}}, {0, -3, {0, -0.6f, -0.8f}}};
  for (const auto& c : stereo) {
    float r[3];
    StereoXYtoSphere(c.x, c.y, r);
    expectPoint(r, c.out[0], c.out[1], c.out[2]);
  }
}

// ---- Containment ----

TEST(Geometry, PointInPolygon) {
  const float up[3] = {0, 0, 1};
  struct {
    const char* name;
    Pts ring;
    float p[3];
    bool inside;
  } cases[] = {
      {"square centre", kSquareCCW, {0.5f, 0.5f, 0}, true},
      {"square centre, clockwise", kSquareCW, {0.5f, 0.5f, 0}, true},
      {"right of square", kSquareCCW, {1.5f, 0.5f, 0}, false},
      {"far away", kSquareCCW, {-10, 30, 0}, false},
      {"in the L's arm", kLFromOrigin, {0.5f, 1.5f, 0}, true},
      {"in the L's notch", kLFromOrigin, {1.5f, 1.5f, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PointDansContour(c.p, c.ring.data(), countOf(c.ring), up), c.inside);
    // The last argument is the stride in floats from one point to the next. Both variants must
    // agree on these flat rings, whichever way the ring turns.
    EXPECT_EQ(PointDansContour2D(c.p, c.ring.data(), countOf(c.ring), 3), c.inside);
  }
  // A wall, tested around its own normal.
  const Pts wall = {3, 0, 0, 3, 1, 0, 3, 1, 1, 3, 0, 1, 3, 0, 0};
  // Seen from above this wall collapses to a line, so the test has to be made along its x normal.
  // pout leaves the wall through y, at 1.5.
  const float east[3] = {1, 0, 0}, pin[3] = {3, 0.5f, 0.5f}, pout[3] = {3, 1.5f, 0.5f};
  EXPECT_TRUE(PointDansContour(pin, wall.data(), 5, east));
  EXPECT_FALSE(PointDansContour(pout, wall.data(), 5, east));
  // A single point encloses nothing, even for a position that is inside the full wall.
  EXPECT_FALSE(PointDansContour(pin, wall.data(), 1, east));

  // 2D with a stride of two floats.
  const float flat[8] = {0, 0, 4, 0, 4, 4, 0, 4};
  const float in2[2] = {1, 3}, out2[2] = {5, 3};
  EXPECT_TRUE(PointDansContour2D(in2, flat, 4, 2));
  EXPECT_FALSE(PointDansContour2D(out2, flat, 4, 2));
  EXPECT_FALSE(PointDansContour2D(in2, flat, 2, 2));
}

TEST(Geometry, PointsOnSegmentsAndEdges) {
  const float a[3] = {0, 0, 0}, b[3] = {2, 0, 0};
  // Ends belong to the segment, but the tolerance is tight: an overshoot of 0.001 already counts
  // as off it.
  struct {
    const char* name;
    float p[3];
    bool on;
  } cases[] = {
      {"middle", {1, 0, 0}, true},   {"an end", {2, 0, 0}, true},     {"beside", {1, 0.1f, 0}, false},
      {"beyond", {3, 0, 0}, false},  {"near an end", {2.001f, 0, 0}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(PointSurSegment3D(c.p, a, b), c.on) << c.name;

  const Pts sq = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const float e1[3] = {0.2f, 0, 0}, e2[3] = {0.8f, 0, 0}, side[3] = {1, 0.5f, 0};
  const float c1[3] = {0, 0.3f, 0}, c2[3] = {0, 0.6f, 0};
  EXPECT_TRUE(SegmentSurContour3D(e1, e2, sq.data(), 4));
  // Both points lie on the outline, but on different edges, so the segment between them cuts
  // through the square.
  EXPECT_FALSE(SegmentSurContour3D(e1, side, sq.data(), 4));
  EXPECT_TRUE(SegmentSurContour3D(c1, c2, sq.data(), 4));  // on the closing edge
  EXPECT_FALSE(SegmentSurContour3D(c1, c2, sq.data(), 0));
}

TEST(Geometry, Convexity) {
  // Pentagram: the vertices of a regular pentagon taken two by two.
  Pts star;
  // Six entries, the last equal to the first through k % 5, to close the ring. Each step is two
  // fifths of a turn.
  for (int k = 0; k <= 5; ++k) {
    double a = 1.5707963 + 2 * 1.2566371 * (k % 5);
    star.insert(star.end(), {(float)std::cos(a), (float)std::sin(a), 0.f});
  }
  // The pentagram turns the same way at each corner but goes round twice, so corner signs alone
  // would call it convex. Corners with no turn do not spoil convexity, even when the whole ring is
  // collinear.
  struct {
    const char* name;
    Pts ring;
    bool convex;
  } cases[] = {
      {"square", kSquareCCW, true},
      {"square clockwise", kSquareCW, true},
      {"triangle", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}, true},
      {"square with a point on an edge", {0, 0, 0, 0.5f, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0}, true},
      {"L from the origin", kLFromOrigin, false},
      // Every fan triangle from the reflex corner turns the same way: only
      // the corners tell that this L is not convex.
      {"L from its reflex corner", kLFromReflex, false},
      {"pentagram", star, false},
      {"all collinear", {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0, 0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ContourConvex_p(c.ring.data(), countOf(c.ring)), c.convex);
  }
}

// ---- Circles, spheres and rays ----

TEST(Geometry, CircleIntersections) {
  struct {
    const char* name;
    float c1[2], r1, c2[2], r2;
    bool meet;
    // The order matters: p1 lies to the right when going from the first centre to the second, p2
    // to the left. With radii 5 and centres 8 apart, the half chord is the root of 25 - 16, so 3.
    // Moving the second centre to the other side swaps the signs. Tangent circles give the same
    // point twice.
    float p1[2], p2[2];
  } cases[] = {
      {"unit circles, diagonal", {0, 0}, 1, {1, 1}, 1, true, {1, 0}, {0, 1}},
      {"tangent above", {0, 0}, 1, {0, 2}, 1, true, {0, 1}, {0, 1}},
      {"apart", {0, 0}, 1, {5, 5}, 1, false, {0, 0}, {0, 0}},
      {"one inside the other", {0, 0}, 5, {1, 1}, 1, false, {0, 0}, {0, 0}},
      {"offset centres", {1, 2}, 5, {1, 10}, 5, true, {4, 6}, {-2, 6}},
      // Centres on one horizontal line.
      {"same y", {0, 0}, 5, {8, 0}, 5, true, {4, -3}, {4, 3}},
      {"same y, second to the left", {0, 0}, 5, {-8, 0}, 5, true, {-4, 3}, {-4, -3}},
      {"same y, apart", {0, 0}, 1, {8, 0}, 1, false, {0, 0}, {0, 0}},
      {"concentric", {2, 2}, 1, {2, 2}, 1, false, {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    float o1[2] = {99, 99}, o2[2] = {99, 99};
    ASSERT_EQ(IntersectionCercles(c.c1, c.r1, c.c2, c.r2, o1, o2), c.meet);
    // Circles that are apart, nested or concentric return false, and their outputs are not
    // examined.
    if (!c.meet) continue;
    EXPECT_NEAR(o1[0], c.p1[0], 1e-4f);
    EXPECT_NEAR(o1[1], c.p1[1], 1e-4f);
    EXPECT_NEAR(o2[0], c.p2[0], 1e-4f);
    EXPECT_NEAR(o2[1], c.p2[1], 1e-4f);
  }
}

TEST(Geometry, SphereLineIntersections) {
  struct {
    const char* name;
    float c[3], r, p[3], v[3];
    bool meet;
    // o1 is the crossing further along v. In the long direction row z = 2t, so the sphere from z=1
    // to z=5 is met at t = 2.5 first in the output, then t = 0.5. A tangent line fills both with
    // the same point.
    float o1[3], o2[3];
  } cases[] = {
      {"through the unit sphere", {0, 0, 0}, 1, {-2, 0, 0}, {1, 0, 0}, true, {1, 0, 0}, {-1, 0, 0}},
      {"tangent", {0, 0, 0}, 1, {-2, 1, 0}, {1, 0, 0}, true, {0, 1, 0}, {0, 1, 0}},
      {"miss", {0, 0, 0}, 1, {-2, 2, 0}, {1, 0, 0}, false, {}, {}},
      {"offset sphere, long direction", {1, 2, 3}, 2, {1, 2, 0}, {0, 0, 2}, true, {1, 2, 5}, {1, 2, 1}},
      {"no direction", {0, 0, 0}, 1, {0, 0, 0}, {0, 0, 0}, false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    float o1[3], o2[3];
    ASSERT_EQ(IntersectionSphereDroite(c.c, c.r, c.p, c.v, o1, o2), c.meet);
    if (!c.meet) continue;
    expectPoint(o1, c.o1[0], c.o1[1], c.o1[2]);
    expectPoint(o2, c.o2[0], c.o2[1], c.o2[2]);
  }
}

TEST(Geometry, RayMeetsSegment) {
  const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
  struct {
    const char* name;
    float o[3], v[3];
    // A hit needs a real meeting in space: the ray passing one unit above the segment crosses it
    // only when seen from above, and misses.
    bool hit;
    float h[3];
  } cases[] = {
      {"across the middle", {0.5f, -1, 0}, {0, 1, 0}, true, {0.5f, 0, 0}},
      {"slanted", {0, -1, 0}, {0.25f, 1, 0}, true, {0.25f, 0, 0}},
      {"past the end", {2, -1, 0}, {0, 1, 0}, false, {}},
      {"passing above", {0.5f, -1, 1}, {0, 1, 0}, false, {}},
      {"parallel", {0, -1, 0}, {1, 0, 0}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const float* h = IntersectionRaySegment(c.o, c.v, a, b);
    // A miss is signalled by a null pointer, so the coordinates are compared only when h is set.
    ASSERT_EQ(h != nullptr, c.hit);
    if (h) expectPoint(h, c.h[0], c.h[1], c.h[2]);
  }
  EXPECT_EQ(IntersectionRaySegment(a, b, a, a), nullptr);  // no segment
}

}  // namespace
