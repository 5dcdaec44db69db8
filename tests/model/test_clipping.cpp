// Splitting a face by a plane.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/bsp.h"
#include "model/scene.h"
#include "scene_test_util.h"

using namespace scene_test;

namespace {

// What a clip reported, with the pieces of each side listed in the order of their linked lists.
// The pieces themselves are freed before clip returns, so only how many there are, or whether
// there are none, may be read from pos and neg.
struct Split {
  int cut = 0, side = 0;
  std::vector<bspFace*> pos, neg;
};

Split clip(Contour* face, const float* plane) {
  ClippingResult r;
  clippingClipFace(face, plane, &r);
  Split s;
  s.cut = r.cut;
  s.side = r.side;
  for (bspFace* f = r.positive; f; f = f->next) s.pos.push_back(f);
  for (bspFace* f = r.negative; f; f = f->next) s.neg.push_back(f);
  // The caller of clippingClipFace owns both lists and frees them. The clipped face is left to its
  // own owner.
  bspDisposebspFaces(r.positive);
  bspDisposebspFaces(r.negative);
  return s;
}

// Checks the pieces of one clip, then frees them.
void checkPieces(Contour* face, const float* plane, int nPos, int nNeg) {
  // Expects a face that the plane does cut; nPos and nNeg are the numbers of separate pieces on
  // each side.
  ClippingResult r;
  clippingClipFace(face, plane, &r);
  EXPECT_EQ(r.cut, 1);
  // A face's points end with a repeat of the first one, so count is one more than the number of
  // distinct corners.
  int m = face->count - 1;
  double total = 0;
  int counts[2] = {0, 0};
  for (int s = 0; s < 2; s++) {
    // Turns the sign of the distance for the negative side, so that one test, not below -0.006,
    // serves both sides.
    double sigma = s == 0 ? 1 : -1;
    for (bspFace* f = s == 0 ? r.positive : r.negative; f; f = f->next) {
      SCOPED_TRACE(std::string(s == 0 ? "positive" : "negative") + " piece " + std::to_string(counts[s]));
      counts[s]++;
      EXPECT_EQ(f->source, face);
      EXPECT_EQ(f->visibles, nullptr);
      // Four points are the least a piece can have: a triangle and its closing point.
      ASSERT_GE(f->count, 4);
      for (int k = 0; k < 3; k++) EXPECT_EQ(f->points[3 * (f->count - 1) + k], f->points[k]);
      for (int k = 0; k < f->count; k++) {
        EXPECT_GE(sigma * planeDist(f->points + 3 * k, plane), -0.006);
        EXPECT_NEAR(planeDist(f->points + 3 * k, face->plane), 0, 1e-3);
      }
      float c[3];
      average(f->points, f->count - 1, c);
      // The average of the corners is sure to lie within a piece only when the piece is convex;
      // that of a U can fall in its gap, so other shapes are left out of this check.
      if (convex(f->points, f->count - 1)) {
        EXPECT_TRUE(inside(c, face->points, m));
      }
      total += faceArea(f);
    }
  }
  EXPECT_EQ(counts[0], nPos);
  EXPECT_EQ(counts[1], nNeg);
  double area = faceArea(face);
  // Equal areas show that the pieces neither leave gaps nor overlap. The constant term keeps the
  // tolerance from vanishing for tiny faces.
  EXPECT_NEAR(total, area, 1e-4 * area + 1e-5);
  bspDisposebspFaces(r.positive);
  bspDisposebspFaces(r.negative);
}

const float kY[4] = {0, 1, 0, 0};  // y = 0

}  // namespace

TEST(Clipping, FacesThatAreNotCut) {
  struct Case {
    const char* what;
    Ring ring;
    // Coefficients a, b, c, d of ax + by + cz + d = 0, so {0, 0, 1, -2} is z = 2; the positive
    // side is where the sum is above zero.
    float plane[4];
    int side;
  };
  // Vertices less than 0.03 from the plane do not count as being on either side. With the slightly
  // tilted plane the distances run from -0.01 at x = 0 to about 0.02 at x = 3, so the side is 0; a
  // corner at x = -0.02 is outvoted by the one at x = 3, which gives 1.
  const Case cases[] = {
      {"wholly on the positive side", flat({1, 0, 3, 0, 3, 3, 1, 3}), {1, 0, 0, 0}, 1},
      {"wholly on the negative side", flat({1, 0, 3, 0, 3, 3, 1, 3}), {-1, 0, 0, 0}, -1},
      {"lying in the plane", flat({0, 0, 3, 0, 3, 3, 0, 3}, 2), {0, 0, 1, -2}, 0},
      {"within 0.03 of the plane, across it", flat({0, 0, 3, 0, 3, 3, 0, 3}), {0.0099f, 0, 0.99995f, -0.01f}, 0},
      {"touching at one vertex goes to the positive side", flat({0, 0, 3, -1, 3, 3}), {1, 0, 0, 0}, 1},
      {"touching at one vertex from below too", flat({0, 0, -3, -1, -3, 3}), {1, 0, 0, 0}, -1},
      {"crossing by less than 0.03 counts as positive", flat({-0.02f, 0, 3, 0, 3, 3, -0.02f, 3}), {1, 0, 0, 0}, 1},
      {"crossing by less than 0.03 below counts as negative", flat({0.02f, 0, -3, 0, -3, 3, 0.02f, 3}), {1, 0, 0, 0}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Groupe g(1);
    ASSERT_EQ(g.addContour(c.ring.data(), int(c.ring.size() / 3), true), 0);
    Split s = clip(&g.contours[0], c.plane);
    EXPECT_EQ(s.cut, 0);
    EXPECT_EQ(s.side, c.side);
    EXPECT_TRUE(s.pos.empty() && s.neg.empty());
  }
}

TEST(Clipping, CutFacesGivePiecesOnEachSideThatCoverTheFace) {
  // An origin and two perpendicular unit vectors, for laying a flat ring on a slanted plane.
  const float o[3] = {1, 2, 3};
  const float t1[3] = {0.6f, 0.8f, 0}, t2[3] = {-0.48f, 0.36f, 0.8f};
  struct Case {
    const char* what;
    Ring ring;
    float plane[4];
    int pos, neg;
  };
  // The prongs of the U rise from y = 2 to y = 5, so y = 3 cuts off two tops and leaves one joined
  // base.
  Ring u = flat({0, 0, 6, 0, 6, 5, 4, 5, 4, 2, 2, 2, 2, 5, 0, 5});
  // The notch comes up to (2, 0) and just meets y = 0: one piece above, two separate legs below.
  Ring m = flat({0, -2, 1, -2, 2, 0, 3, -2, 4, -2, 4, 2, 0, 2});
  Ring l = flat({0, 0, 4, 0, 4, 1, 1, 1, 1, 4, 0, 4});
  // Five tips at y = 3 and roots at y = 1. At y = 2 the teeth come apart; at y = 1 they meet only
  // at the roots and must still be five pieces.
  Ring comb = flat({0, 0, 9, 0, 9, 3, 8, 1, 7, 3, 6, 1, 5, 3, 4, 1, 3, 3, 2, 1, 1, 3, 0, 1});
  // Turning a plane over swaps the two expected numbers, and the winding of the ring must not
  // change them. The last plane has t2 as its normal and d = -(2.64 + 3), where 2.64 is o along
  // t2, so it crosses the U at its own y = 3, as in the untilted case.
  const Case cases[] = {
      {"square across x = 1", flat({0, 0, 3, 0, 3, 3, 0, 3}), {1, 0, 0, -1}, 1, 1},
      {"square, clockwise", reversed(flat({0, 0, 3, 0, 3, 3, 0, 3})), {1, 0, 0, -1}, 1, 1},
      {"U crossed twice: two prongs above, one base below", u, {0, 1, 0, -3}, 2, 1},
      {"U, clockwise", reversed(u), {0, 1, 0, -3}, 2, 1},
      {"U crossed the other way", u, {0, -1, 0, 3}, 1, 2},
      {"diamond cut through two vertices", flat({0, -1, 1, 0, 0, 1, -1, 0}), {1, 0, 0, 0}, 1, 1},
      {"notch vertex touching the plane from below", m, {0, 1, 0, 0}, 1, 2},
      {"notch vertex touching the plane, plane turned over", m, {0, -1, 0, 0}, 2, 1},
      {"M, clockwise", reversed(m), {0, 1, 0, 0}, 1, 2},
      {"an edge of the face lies on the plane", l, {0, 1, 0, -1}, 1, 1},
      {"an edge on the plane, plane turned over", l, {0, -1, 0, 1}, 1, 1},
      {"an edge on the plane, clockwise", reversed(l), {0, 1, 0, -1}, 1, 1},
      {"comb cut through its teeth", comb, {0, 1, 0, -2}, 5, 1},
      {"comb cut at its tooth roots: tips touch, vertices on the plane", comb, {0, 1, 0, -1}, 5, 1},
      {"comb cut lengthwise", comb, {1, 0, 0, -4.5f}, 1, 1},
      {"U on a tilted plane", placed(u, o, t1, t2), {-0.48f, 0.36f, 0.8f, -5.64f}, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Groupe g(1);
    ASSERT_EQ(g.addContour(c.ring.data(), int(c.ring.size() / 3), false), 0);
    checkPieces(&g.contours[0], c.plane, c.pos, c.neg);
  }
}

TEST(Clipping, RandomStarsAcrossRandomPlanes) {
  // A fixed seed makes a failing trial come back with the same number on the next run.
  std::srand(12345);
  auto rnd = [](float lo, float hi) { return lo + (hi - lo) * float(std::rand()) / float(RAND_MAX); };
  for (int trial = 0; trial < 200; trial++) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    int tips = 3 + trial % 9;
    Ring r;
    // Corners alternate between far tips and near notches, at equal angles once round the origin,
    // so the outline never crosses itself.
    for (int i = 0; i < 2 * tips; i++) {
      double a = M_PI * i / tips;
      float rad = (i % 2) ? rnd(0.3f, 1.5f) : rnd(2, 4);
      r.insert(r.end(), {float(rad * std::cos(a)), float(rad * std::sin(a)), trial % 2 ? 1.0f : 0.0f});
    }
    if (trial % 3 == 0) r = reversed(r);
    Groupe g(1);
    ASSERT_EQ(g.addContour(r.data(), 2 * tips, true), 0);
    float ang = rnd(0, 6.283f);
    float tilt = rnd(-0.5f, 0.5f);
    float n[3] = {std::cos(ang), std::sin(ang), tilt};
    // The normal is brought to unit length so that planeDist gives true distances, which the
    // tolerance below relies on.
    float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    float plane[4] = {n[0] / len, n[1] / len, n[2] / len, rnd(-1, 1)};
    ClippingResult res;
    clippingClipFace(&g.contours[0], plane, &res);
    // A random plane may miss the star, and then there are no pieces to measure.
    if (!res.cut) {
      EXPECT_EQ(res.positive, nullptr);
      continue;
    }
    // The number of pieces varies with the star and plane, so only their side and total area are
    // checked.
    double total = 0;
    for (int s = 0; s < 2; s++) {
      double sigma = s == 0 ? 1 : -1;
      for (bspFace* f = s == 0 ? res.positive : res.negative; f; f = f->next) {
        for (int k = 0; k < f->count; k++) EXPECT_GE(sigma * planeDist(f->points + 3 * k, plane), -0.006);
        total += faceArea(f);
      }
    }
    // Pieces are cleaned of nearly collinear points, which trims slivers.
    double area = faceArea(&g.contours[0]);
    EXPECT_NEAR(total, area, 1e-3 * area);
    bspDisposebspFaces(res.positive);
    bspDisposebspFaces(res.negative);
  }
}

TEST(Clipping, PiecesOfPiecesKeepTheSceneFaceAsSource) {
  Groupe g(1);
  Ring sq = flat({0, 0, 4, 0, 4, 4, 0, 4});
  ASSERT_EQ(g.addContour(sq.data(), 4, true), 0);
  const float p1[4] = {1, 0, 0, -2};
  ClippingResult r1;
  clippingClipFace(&g.contours[0], p1, &r1);
  ASSERT_TRUE(r1.cut && r1.positive);
  ClippingResult r2;
  // The piece has an edge on y = 0 and the rest above it, so it is not cut, and r2 holds no pieces
  // when it is used again below.
  clippingClipFace(r1.positive, kY, &r2);
  EXPECT_EQ(r2.cut, 0) << "the piece lies wholly at y >= 0";
  const float p2[4] = {0, 1, 0, -1};
  clippingClipFace(r1.positive, p2, &r2);
  ASSERT_EQ(r2.cut, 1);
  ASSERT_NE(r2.positive, nullptr);
  // The source is the scene's face, not the piece that was cut the second time.
  EXPECT_EQ(r2.positive->source, &g.contours[0]);
  // The piece covers x from 2 to 4 and y from 0 to 4; cut at y = 1 it gives 2 × 3 = 6 above and 2
  // × 1 = 2 below.
  EXPECT_NEAR(faceArea(r2.positive), 6, 1e-5);
  EXPECT_NEAR(faceArea(r2.negative), 2, 1e-5);
  // Cutting a piece neither frees it nor takes it over, so both generations are freed here.
  bspDisposebspFaces(r1.positive);
  bspDisposebspFaces(r1.negative);
  bspDisposebspFaces(r2.positive);
  bspDisposebspFaces(r2.negative);
}
