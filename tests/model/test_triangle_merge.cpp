// Merging the triangles of mesh files into faces.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/scene.h"
#include "scene_test_util.h"

using namespace scene_test;

namespace {

// Takes nine floats and derives a unit normal from the cross product of the two sides leaving the
// first point, so the winding sets its sign; three points in line would divide by zero. The zeroed
// struct starts with used at 0.
unifyTriangle tri(std::initializer_list<float> pts) {
  unifyTriangle t{};
  std::copy(pts.begin(), pts.end(), t.points);
  float e[3], f[3];
  for (int k = 0; k < 3; k++) {
    e[k] = t.points[3 + k] - t.points[k];
    f[k] = t.points[6 + k] - t.points[k];
  }
  float n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
  float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (int k = 0; k < 3; k++) t.normal[k] = n[k] / len;
  return t;
}

double totalArea(const Groupe& g) {
  double a = 0;
  for (int i = 0; i < g.nbContours; i++) a += faceArea(&g.contours[i]);
  return a;
}

}  // namespace

TEST(TriangleMerge, BatchesOfTriangles) {
  struct Case {
    const char* what;
    std::vector<unifyTriangle> tris;
    int faces;
    int firstCount;  // ring count of the first face
  };
  const Case cases[] = {
      {"two triangles sharing an edge make a square",
       {tri({0, 0, 0, 1, 0, 0, 1, 1, 0}), tri({0, 0, 0, 1, 1, 0, 0, 1, 0})}, 1, 5},
      {"an opposite normal merges too",
       {tri({0, 0, 0, 1, 0, 0, 1, 1, 0}), tri({0, 0, 0, 0, 1, 0, 1, 1, 0})}, 1, 5},
      {"a fan of four around a corner makes a pentagon",
       {tri({0, 0, 0, 2, 0, 0, 2, 1, 0}), tri({0, 0, 0, 2, 1, 0, 1.5f, 2, 0}),
        tri({0, 0, 0, 1.5f, 2, 0, 0, 2, 0})},
       1, 6},
      {"a fold between two planes stays two faces",
       {tri({0, 0, 0, 1, 0, 0, 1, 1, 0}), tri({0, 0, 0, 1, 1, 0, 0, 1, 1})}, 2, 4},
      {"parallel triangles that only touch at a corner stay apart",
       {tri({0, 0, 0, 1, 0, 0, 1, 1, 0}), tri({1, 1, 0, 2, 1, 0, 2, 2, 0})}, 2, 4},
      {"a later triangle joins once its neighbour has",
       {tri({0, 0, 0, 1, 0, 0, 0, 1, 0}), tri({1, 0, 0, 2, 0, 0, 1, 1, 0}),
        tri({1, 0, 0, 1, 1, 0, 0, 1, 0})},
       1, 5},  // (0,0) (2,0) (1,1) (0,1): the point (1,0) on an edge is cleaned
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Groupe g(1);
    // A copy, because the table is const and unifyAddTriangles sets used in the array it is given.
    std::vector<unifyTriangle> tris = c.tris;
    double area = 0;
    for (const unifyTriangle& t : tris) area += ringArea(t.points, 3);
    EXPECT_EQ(g.unifyAddTriangles(tris.data(), int(tris.size()), true), c.faces);
    ASSERT_EQ(g.nbContours, c.faces);
    // The count includes the closing copy of the first point, so a square has 4 + 1 = 5.
    EXPECT_EQ(g.contours[0].count, c.firstCount);
    // Equal areas show that no triangle was lost or put in twice.
    EXPECT_NEAR(totalArea(g), area, 1e-5);
    for (const unifyTriangle& t : tris) EXPECT_EQ(t.used, 1);
  }
}

TEST(TriangleMerge, TriangleFillingTheNotchAtTheFirstPointRemovesIt) {
  // Ring (0,0) (2,-1) (2,2) (-1,2) has a notch at (0,0) ... once the
  // triangle (-1,2) (0,0) (2,-1) closes it, (0,0) leaves the ring.
  Groupe g(1);
  std::vector<unifyTriangle> tris = {
      tri({0, 0, 0, 2, -1, 0, 2, 2, 0}),
      tri({0, 0, 0, 2, 2, 0, -1, 2, 0}),
      tri({-1, 2, 0, 0, 0, 0, 2, -1, 0}),
  };
  EXPECT_EQ(g.unifyAddTriangles(tris.data(), 3, true), 1);
  ASSERT_EQ(g.nbContours, 1);
  // The first two triangles share the side (0,0) to (2,2). The third shares both ring sides that
  // meet at (0,0), which leaves the corners (2,-1), (2,2) and (-1,2) plus the closing point; legs
  // of 3 and 3 give the area 4.5.
  EXPECT_EQ(g.contours[0].count, 4);
  EXPECT_NEAR(faceArea(&g.contours[0]), 4.5, 1e-5);
}

TEST(TriangleMerge, StreamMergesLikeTheBatchAndFlushesOnNull) {
  std::vector<unifyTriangle> tris = {
      tri({0, 0, 0, 1, 0, 0, 1, 1, 0}), tri({0, 0, 0, 1, 1, 0, 0, 1, 0}),
      tri({0, 0, 0, 1, 0, 0, 0, 0, 1}),  // another plane: starts a new face
      tri({1, 0, 0, 1, 0, 1, 0, 0, 1})};
  Groupe g(1);
  int added = 0;
  // The stream holds back the face it is building until a triangle does not fit. Here the third
  // triangle, in the plane y = 0, pushes out the finished square, and that call returns 1.
  for (const unifyTriangle& t : tris) added += g.unifyTrianglesProcess(t.points, t.normal);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(g.nbContours, 1);
  // A null triangle hands over the face still held back; without this last call the second square
  // would be missing.
  EXPECT_EQ(g.unifyTrianglesProcess(nullptr, nullptr), 1);
  ASSERT_EQ(g.nbContours, 2);
  EXPECT_EQ(g.contours[0].count, 5);
  EXPECT_EQ(g.contours[1].count, 5);
  EXPECT_EQ(g.unifyTrianglesProcess(nullptr, nullptr), 0) << "nothing left to flush";
}
