// The BSP tree, checked by its invariants: what lies where, what it covers,
// and whether its order paints correctly from chosen eye points.
#include "model/bsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/geometry.h"
#include "model/scene.h"
#include "scene_test_util.h"

using namespace scene_test;

namespace {

void addQuad(Groupe& g, std::initializer_list<float> pts) {
  Ring r(pts);
  ASSERT_GE(g.addContour(r.data(), int(r.size() / 3), true), 0);
}

// Buildings, a ground, concave roofs, a slanted roof and walls that cross
// other faces, so that the tree must cut.
void city(Groupe& g) {
  addQuad(g, {-10, -10, 0, 20, -10, 0, 20, 20, 0, -10, 20, 0});
  addBox(g, 0, 0, 0, 3, 2, 6);
  addBox(g, 5, 1, 0, 2, 4, 3);
  addBox(g, 1.5f, 6, 0, 5, 2, 9);
  Ring l = flat({8, 8, 14, 8, 14, 10, 10, 10, 10, 14, 8, 14}, 4);
  ASSERT_GE(g.addContour(l.data(), 6, true), 0);
  Ring u = flat({-8, 8, -2, 8, -2, 13, -4, 13, -4, 10, -6, 10, -6, 13, -8, 13}, 2.5f);
  ASSERT_GE(g.addContour(u.data(), 8, true), 0);
  addQuad(g, {12, -5, 3, 16, -5, 3, 16, -1, 6, 12, -1, 6});
  addQuad(g, {-5, 4.5f, -1, 18, 4.5f, -1, 18, 4.5f, 7, -5, 4.5f, 7});     // a long wall
  addQuad(g, {4, -6, -1, 4, 16, -1, 4, 16, 5, 4, -6, 5});                   // across it
  addQuad(g, {-9, -9, 1, 15, 12, 11, 15, 12, 12, -9, -9, 2});               // a slanted sheet
}

using Faces = std::vector<bspFace*>;

Faces* sink = nullptr;
void collect(bspFace* f) { sink->push_back(f); }

Faces traverse(bspNode* root, const float* eye) {
  Faces order;
  sink = &order;
  bspTreeTraverse(root, eye, collect);
  sink = nullptr;
  return order;
}

Contour* owner(bspFace* f) { return f->source ? f->source : static_cast<Contour*>(f); }

double distToSegment(const float* p, const float* a, const float* b) {
  double ab[3], ap[3], t = 0, l = 0;
  for (int k = 0; k < 3; k++) {
    ab[k] = double(b[k]) - a[k];
    ap[k] = double(p[k]) - a[k];
    t += ab[k] * ap[k];
    l += ab[k] * ab[k];
  }
  t = l > 0 ? std::fmax(0, std::fmin(1, t / l)) : 0;
  double d = 0;
  for (int k = 0; k < 3; k++) d += (ap[k] - t * ab[k]) * (ap[k] - t * ab[k]);
  return std::sqrt(d);
}

bool edgeOnBoundary(const float* a, const float* b, const Contour* src) {
  for (int i = 0; i + 1 < src->count; i++) {
    const float* s0 = src->points + 3 * i;
    const float* s1 = src->points + 3 * (i + 1);
    if (distToSegment(a, s0, s1) < 1e-3 && distToSegment(b, s0, s1) < 1e-3) return true;
  }
  return false;
}

double boundaryDist(const float* p, const Contour* src) {
  double best = 1e30;
  for (int i = 0; i + 1 < src->count; i++)
    best = std::fmin(best, distToSegment(p, src->points + 3 * i, src->points + 3 * (i + 1)));
  return best;
}

// Where every face lies, what the faces cover, and the edge flags. Pieces
// are cleaned of nearly collinear points (within about a quarter degree),
// which trims thin slivers off their area: `areaTolerance` is relative.
void checkTree(Groupe& g, double areaTolerance = 1e-4) {
  ASSERT_NE(g.bsp, nullptr);
  struct Item {
    bspNode* node;
    std::vector<std::pair<const float*, int>> bounds;  // ancestor planes and the side
  };
  std::vector<Item> stack = {{g.bsp, {}}};
  std::map<const Contour*, double> covered;
  std::set<bspFace*> seen;
  int nodes = 0;
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    nodes++;
    const float* pl = it.node->plane;
    for (bspFace* f = it.node->faces; f; f = f->next) {
      ASSERT_TRUE(seen.insert(f).second) << "a face listed twice";
      ASSERT_GE(f->count, 4);
      for (int k = 0; k < f->count; k++) {
        const float* p = f->points + 3 * k;
        ASSERT_LE(std::fabs(planeDist(p, pl)), 0.031) << "face off its node's plane";
        for (auto& b : it.bounds)
          ASSERT_GE(b.second * planeDist(p, b.first), -0.031) << "face on the wrong side of an ancestor";
      }
      covered[owner(f)] += faceArea(f);
      if (f->source) {
        ASSERT_NE(f->visibles, nullptr);
        for (int k = 0; k + 1 < f->count; k++) {
          const float* a = f->points + 3 * k;
          const float* b = f->points + 3 * (k + 1);
          // Edges along the source's outline are always shown; the angular
          // tolerance of the on-segment test may also show cut edges close
          // to the outline of a long face, never ones far inside it.
          if (edgeOnBoundary(a, b, f->source)) {
            EXPECT_EQ(f->visibles[k], 1) << "edge " << k;
          }
          if (f->visibles[k]) {
            EXPECT_LT(boundaryDist(a, f->source), 0.05 * f->source->radius) << "edge " << k;
            EXPECT_LT(boundaryDist(b, f->source), 0.05 * f->source->radius) << "edge " << k;
          }
        }
      }
    }
    if (it.node->positive) {
      Item c = {it.node->positive, it.bounds};
      c.bounds.push_back({pl, 1});
      stack.push_back(c);
    }
    if (it.node->negative) {
      Item c = {it.node->negative, it.bounds};
      c.bounds.push_back({pl, -1});
      stack.push_back(c);
    }
  }
  for (int i = 0; i < g.nbContours; i++) {
    const Contour* f = &g.contours[i];
    double area = faceArea(f);
    EXPECT_NEAR(covered[f], area, areaTolerance * area + 1e-5) << "face " << i;
  }
  EXPECT_EQ(covered.size(), size_t(g.nbContours));
}

// Sample points well inside a face: its centre and points between the centre
// and each vertex, when they lie inside.
std::vector<std::vector<float>> samples(const bspFace* f) {
  std::vector<std::vector<float>> out;
  int m = f->count - 1;
  float c[3];
  average(f->points, m, c);
  std::vector<std::vector<float>> cand = {{c[0], c[1], c[2]}};
  for (int i = 0; i < m; i++) {
    std::vector<float> q(3);
    for (int k = 0; k < 3; k++) q[k] = 0.7f * f->points[3 * i + k] + 0.3f * c[k];
    cand.push_back(q);
  }
  for (auto& q : cand)
    if (inside(q.data(), f->points, m)) out.push_back(q);
  return out;
}

// The point of face a that hides q from the eye (a lies strictly between
// them), if there is one.
bool hides(const bspFace* a, const float* eye, const float* q, float* hit) {
  const float* pl = owner(const_cast<bspFace*>(a))->plane;
  double de = planeDist(eye, pl), dq = planeDist(q, pl);
  if (de * dq >= 0 || std::fabs(de - dq) < 1e-9) return false;
  double t = de / (de - dq);
  if (t < 1e-3 || t > 1 - 1e-3) return false;
  for (int k = 0; k < 3; k++) hit[k] = float(eye[k] + t * (q[k] - eye[k]));
  return inside(hit, a->points, a->count - 1);
}

// For every face of the tree, the nodes from the root to the one listing
// it, with the side taken at each (0 at the last).
using Path = std::vector<std::pair<bspNode*, int>>;
std::map<bspFace*, Path> paths(bspNode* root) {
  std::map<bspFace*, Path> out;
  std::vector<std::pair<bspNode*, Path>> stack = {{root, {}}};
  while (!stack.empty()) {
    bspNode* n = stack.back().first;
    Path path = stack.back().second;
    stack.pop_back();
    for (bspFace* f = n->faces; f; f = f->next) {
      out[f] = path;
      out[f].push_back({n, 0});
    }
    if (n->positive) {
      Path p = path;
      p.push_back({n, 1});
      stack.push_back({n->positive, p});
    }
    if (n->negative) {
      Path p = path;
      p.push_back({n, -1});
      stack.push_back({n->negative, p});
    }
  }
  return out;
}

// Painting in traversal order: no face drawn earlier may hide a later one.
// Faces closer than 0.03 to a node plane are not cut, so within that band
// around the node that separates two faces the order cannot be exact;
// anywhere else a hidden point is a fault.
void checkOrder(Groupe& g, const float* eye) {
  Faces order = traverse(g.bsp, eye);
  std::set<bspFace*> unique(order.begin(), order.end());
  EXPECT_EQ(unique.size(), order.size());
  std::map<bspFace*, Path> where = paths(g.bsp);
  std::vector<std::vector<std::vector<float>>> pts;
  for (bspFace* f : order) pts.push_back(samples(f));
  int violations = 0, inBand = 0;
  for (size_t j = 0; j < order.size(); j++) {
    for (size_t i = 0; i < j; i++) {
      for (auto& q : pts[j]) {
        float hit[3];
        if (!hides(order[i], eye, q.data(), hit)) continue;
        const Path& pa = where[order[i]];
        const Path& pb = where[order[j]];
        size_t k = 0;
        while (k < pa.size() && k < pb.size() && pa[k] == pb[k]) k++;
        if (k == pa.size() && k == pb.size()) {
          inBand++;  // both lie in one node, within its band
          continue;
        }
        ASSERT_TRUE(k < pa.size() && k < pb.size() && pa[k].first == pb[k].first);
        const float* pl = pa[k].first->plane;
        double side = planeDist(eye, pl) > 0 ? 1 : -1;
        if (side * planeDist(eye, pl) > 0.031 && side * planeDist(q.data(), pl) > 0.031) {
          violations++;
        } else {
          inBand++;
        }
      }
    }
  }
  EXPECT_EQ(violations, 0) << "eye " << eye[0] << " " << eye[1] << " " << eye[2] << " ("
                           << inBand << " hidden within the band)";
}

const float kEyes[][3] = {
    {50, 40, 30}, {-30, 2, 1}, {2.2f, 3.1f, 0.5f}, {9, 11, 20}, {0.7f, -20, -8}, {-7.3f, 11.1f, 2.6f}};

}  // namespace

TEST(Bsp, CityTreeHoldsEveryFaceOnceInPlaceAndPaintsInOrder) {
  Groupe g(1);
  city(g);
  bspTreeCreate(&g);
  checkTree(g);
  EXPECT_GT(bspPieceCount, 0) << "the walls cross other faces";
  for (const auto& eye : kEyes) checkOrder(g, eye);
}

TEST(Bsp, CutEdgesAreHiddenAndOutlineEdgesShown) {
  Groupe g(1);
  addQuad(g, {0, -2, 0, 4, -2, 0, 4, 2, 0, 0, 2, 0});  // cut by the root plane y = 0
  addQuad(g, {0, -2, 1, 4, -2, 1, 4, -1, 1, 0, -1, 1});
  bspTreeCreate(&g);
  Faces all = traverse(g.bsp, std::vector<float>{1, 1, 5}.data());
  int pieces = 0;
  for (bspFace* f : all) {
    if (!f->source) continue;
    pieces++;
    ASSERT_EQ(f->count, 5);
    for (int k = 0; k < 4; k++) {
      bool cutEdge = std::fabs(f->points[3 * k + 1]) < 1e-5 && std::fabs(f->points[3 * k + 4]) < 1e-5;
      EXPECT_EQ(f->visibles[k], cutEdge ? 0 : 1) << "edge " << k;
    }
  }
  EXPECT_EQ(pieces, 2);
}

TEST(Bsp, TangleOfRandomTriangles) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Groupe g(1);
    tangle(g, 60, seed);
    bspTreeCreate(&g);
    checkTree(g, 5e-3);
    for (const auto& eye : kEyes) checkOrder(g, eye);
  }
}

TEST(Bsp, TreeFollowsTheSceneThroughEveryTransform) {
  struct Case {
    const char* what;
    float dx, dy, dz, angle, scale;
    bool mx, my, swap;
  };
  const Case cases[] = {
      {"offsets", 3, -2, 1, 0, 1, false, false, false},
      {"rotation and scale", 0, 0, 0, 37, 1.5f, false, false, false},
      {"mirror x", 0, 0, 0, 0, 1, true, false, false},
      {"mirror y", 1, 1, 0, 0, 1, false, true, false},
      {"swap y and z", 0, 0, 0, 0, 1, false, false, true},
      {"swap with a mirror", 0, 0, 0, 0, 1, true, false, true},
      {"everything", -4, 2, 3, 200, 0.5f, true, true, true},
      {"negative scale", 1, 0, 0, 0, -2, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Groupe g(1);
    city(g);
    bspTreeCreate(&g);
    g.transform(c.dx, c.dy, c.dz, c.angle, c.scale, c.mx, c.my, c.swap);
    checkTree(g);
    for (const auto& eye : kEyes) checkOrder(g, eye);
  }
}

// Every face of the tree, piece or scene face, runs its points the way its
// plane's normal says: Newell's normal of the ring points with the plane.
void checkWinding(bspNode* root) {
  std::vector<bspNode*> stack = {root};
  int faces = 0;
  while (!stack.empty()) {
    bspNode* n = stack.back();
    stack.pop_back();
    for (bspFace* f = n->faces; f; f = f->next) {
      double nv[3];
      newell(f->points, f->count - 1, nv);
      const float* pl = owner(f)->plane;
      double len = std::sqrt(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2]);
      ASSERT_GT(len, 0);
      EXPECT_GT((nv[0] * pl[0] + nv[1] * pl[1] + nv[2] * pl[2]) / len, 0.99)
          << (f->source ? "piece" : "scene face") << " of " << f->count - 1 << " points";
      faces++;
    }
    if (n->positive) stack.push_back(n->positive);
    if (n->negative) stack.push_back(n->negative);
  }
  EXPECT_GT(faces, 0);
}

TEST(Bsp, PiecesTurnWithTheirFacesThroughReflections) {
  struct Case {
    const char* what;
    float scale;
    bool mx, my, swap;
  };
  // Reflections (one mirror, a plain swap, a negative scale) and moves made
  // of two of them, which turn nothing round.
  const Case cases[] = {
      {"mirror x", 1, true, false, false},        {"mirror y", 1, false, true, false},
      {"mirrors x and y", 1, true, true, false},  {"swap alone, a turn", 1, false, false, true},
      {"plain swap", 1, false, true, true},       {"swap and both mirrors", 1, true, true, true},
      {"negative scale", -2, false, false, false}, {"negative scale and mirror x", -1, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Groupe g(1);
    city(g);
    bspTreeCreate(&g);
    int pieces = 0;
    for (auto& kv : paths(g.bsp)) pieces += kv.first->source != nullptr;
    ASSERT_GT(pieces, 0) << "the city's tree cuts faces";
    checkWinding(g.bsp);
    g.transform(1, -2, 0.5f, 25, c.scale, c.mx, c.my, c.swap);
    checkWinding(g.bsp);
    checkTree(g);
  }
}

TEST(Bsp, EyeOnANodePlaneSkipsThatNodesFaces) {
  Groupe g(1);
  addBox(g, 0, 0, 0, 4, 4, 4);
  // The root plane is y = 2 (the middle of the box); a face lying in it.
  addQuad(g, {1, 2, 1, 3, 2, 1, 3, 2, 3, 1, 2, 3});
  // A face within 0.03 of that plane, across it: kept whole in its list.
  addQuad(g, {1, 1.99f, 3.5f, 3, 2.01f, 3.5f, 3, 2.01f, 3.8f, 1, 1.99f, 3.8f});
  bspTreeCreate(&g);
  ASSERT_FLOAT_EQ(g.bsp->plane[1], 1);
  ASSERT_FLOAT_EQ(g.bsp->plane[3], -2);
  std::vector<bspFace*> rootList;
  for (bspFace* f = g.bsp->faces; f; f = f->next) rootList.push_back(f);
  EXPECT_EQ(rootList, (std::vector<bspFace*>{&g.contours[6], &g.contours[7]}));
  Contour* mid = &g.contours[6];
  const float on[3] = {10, 2, 10}, off[3] = {10, 2.5f, 10};
  Faces a = traverse(g.bsp, on), b = traverse(g.bsp, off);
  EXPECT_EQ(std::count(a.begin(), a.end(), mid), 0);
  EXPECT_EQ(std::count(b.begin(), b.end(), mid), 1);
  EXPECT_EQ(b.size(), a.size() + 2);
}

TEST(Bsp, LargeScenesGetTheFixedTopAndAreSortedWithoutLosingFaces) {
  for (int n : {1000, 1001}) {
    SCOPED_TRACE(std::to_string(n) + " faces");
    Groupe g(n);
    // Small horizontal squares on a grid at several heights, and a few
    // vertical walls that cut many of them.
    for (int i = 0; g.nbContours < n - 4; i++) {
      float x = float(i % 12), y = float((i / 12) % 12), z = float(i / 144);
      Ring r = flat({x, y, x + 0.8f, y, x + 0.8f, y + 0.8f, x, y + 0.8f}, z);
      ASSERT_GE(g.addContour(r.data(), 4, true), 0);
    }
    addQuad(g, {3.5f, -1, -1, 3.5f, 13, -1, 3.5f, 13, 9, 3.5f, -1, 9});
    addQuad(g, {8.3f, -1, -1, 8.3f, 13, -1, 8.3f, 13, 9, 8.3f, -1, 9});
    addQuad(g, {-1, 2.4f, -1, 13, 2.4f, -1, 13, 2.4f, 9, -1, 2.4f, 9});
    addQuad(g, {-1, 7.7f, -1, 13, 7.7f, -1, 13, 7.7f, 9, -1, 7.7f, 9});
    ASSERT_EQ(g.nbContours, n);
    std::vector<std::vector<float>> original;
    for (int i = 0; i < n; i++) {
      g.contours[i].counter = 5000 + i;
      original.emplace_back(g.contours[i].points, g.contours[i].points + 15);
    }
    bspTreeCreate(&g);
    float cx = (g.box[0] + g.box[3]) / 2;
    bool fixedTop = n > 1000;
    for (bspNode* child : {g.bsp->positive, g.bsp->negative}) {
      ASSERT_NE(child, nullptr);
      bool xPlane = child->plane[0] == 1 && child->plane[1] == 0 && child->plane[2] == 0 &&
                    child->plane[3] == -cx;
      EXPECT_EQ(xPlane, fixedTop);
    }
    // Each place holds a whole face record with its own index.
    std::set<int> counters;
    for (int i = 0; i < n; i++) {
      const Contour& f = g.contours[i];
      EXPECT_EQ(f.index, i);
      counters.insert(f.counter);
      const std::vector<float>& was = original[f.counter - 5000];
      for (int k = 0; k < 15; k++) ASSERT_EQ(f.points[k], was[k]);
    }
    EXPECT_EQ(counters.size(), size_t(n));
    checkTree(g);
  }
}

TEST(Bsp, RemovingAFacesPiecesAndCastingRays) {
  Groupe g(1);
  for (int z = 0; z < 3; z++) addQuad(g, {0, 0, float(z), 4, 0, float(z), 4, 4, float(z), 0, 4, float(z)});
  addQuad(g, {2, -1, -1, 2, 5, -1, 2, 5, 4, 2, -1, 4});  // cuts or is cut by the others
  bspTreeCreate(&g);
  checkTree(g);

  bspFace* hit = nullptr;
  float point[3];
  const float down[3] = {0, 0, -1}, up[3] = {0, 0, 1};
  const float above[3] = {1, 1, 10}, below[3] = {3, 3, -10};
  ASSERT_TRUE(bspRayIntersection(g.bsp, above, down, &hit, point));
  EXPECT_EQ(owner(hit), &g.contours[2]);
  EXPECT_NEAR(point[2], 2, 1e-5);
  ASSERT_TRUE(bspRayIntersection(g.bsp, below, up, &hit, point));
  EXPECT_EQ(owner(hit), &g.contours[0]);
  const float aside[3] = {10, 10, 10};
  EXPECT_FALSE(bspRayIntersection(g.bsp, aside, down, &hit, point));

  for (Contour* gone : {&g.contours[3], &g.contours[1]}) {
    bspFaceDispose(g.bsp, gone);
    const float eye[3] = {30, 20, 10};
    for (bspFace* f : traverse(g.bsp, eye)) EXPECT_NE(owner(f), gone);
  }
  const float eye[3] = {30, 20, 10};
  std::set<Contour*> left;
  for (bspFace* f : traverse(g.bsp, eye)) left.insert(owner(f));
  EXPECT_EQ(left, (std::set<Contour*>{&g.contours[0], &g.contours[2]}));
}

TEST(Bsp, ValidationMendsNullPlanesAndDropsDegenerateFaces) {
  bspNode* root = new bspNode{{0, 0, 0, 0}, nullptr, nullptr, nullptr};
  Groupe g(1);
  Ring sq = flat({0, 0, 1, 0, 1, 1, 0, 1});
  ASSERT_EQ(g.addContour(sq.data(), 4, true), 0);
  float tri[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  float* pts[3] = {tri[0], tri[1], tri[2]};
  bspFace* piece = bspFaceCreate(pts, 3, &g.contours[0]);
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(piece->count, 4);
  EXPECT_EQ(piece->source, &g.contours[0]);
  // Shrink it to a degenerate ring (two distinct points).
  piece->count = 3;
  root->faces = piece;
  piece->next = &g.contours[0];
  g.contours[0].next = nullptr;
  bspNodeCount = bspFaceCount = 0;
  bspValidateTreeMonde(root);
  EXPECT_EQ(root->plane[2], 1);
  EXPECT_EQ(root->faces, &g.contours[0]);
  EXPECT_EQ(bspNodeCount, 1);
  EXPECT_EQ(bspFaceCount, 1);
  bspTreeDispose(root);
  EXPECT_EQ(g.contours[0].points[3], 1) << "the scene face stays with its scene";

  float line[2][3] = {{0, 0, 0}, {1, 1, 1}};
  float* lp[3] = {line[0], line[1], line[0]};
  EXPECT_EQ(bspFaceCreate(lp, 3, &g.contours[0]), nullptr);
  EXPECT_EQ(bspCreerNode(nullptr, tri[0]), nullptr) << "a plane without normal";
}

TEST(Bsp, SplittingPlanesThatCutNothingAreChosen) {
  // Two rows of two boxes, one row on each side of the fixed root plane. In
  // each row the lower box's roof would cut the taller box's walls, while the
  // walls facing each other separate the boxes: a tree that chooses its
  // planes needs no cut at all. Rows of one box each are convex from the
  // start. (Pieces are counted, and the tree is still checked whole.)
  const struct {
    const char* name;
    float gap, lowHeight;
  } cases[] = {{"apart", 2, 3}, {"close", 0.5f, 1}, {"equal heights", 1, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Groupe g(1);
    for (float y : {0.0f, 5.0f}) {
      addBox(g, 0, y, 0, 3, 2, c.lowHeight);
      addBox(g, 3 + c.gap, y + 0.5f, 0, 3, 2, 6);
    }
    bspTreeCreate(&g);
    EXPECT_EQ(bspPieceCount, 0);
    checkTree(g);
    for (const auto& eye : kEyes) checkOrder(g, eye);
  }
}

namespace {

// What a tree paints from the test's eyes: each face's scene index and
// points, in order.
using Painted = std::vector<std::pair<int, std::vector<float>>>;
std::vector<Painted> painted(Groupe& g) {
  std::vector<Painted> out;
  for (const auto& eye : kEyes) {
    out.emplace_back();
    for (bspFace* f : traverse(g.bsp, eye))
      out.back().push_back({owner(f)->index, std::vector<float>(f->points, f->points + 3 * f->count)});
  }
  return out;
}

// Chains the scene's faces from `first` on, as bspTreeAddFaces takes them.
bspFace* chainFrom(Groupe& g, int first) {
  bspFace* chain = nullptr;
  for (int i = g.nbContours - 1; i >= first; i--) {
    g.contours[i].next = chain;
    chain = &g.contours[i];
  }
  return chain;
}

int polls = 0, pollsToStop = -1;
bool stopAfterPolls(void*) { return pollsToStop >= 0 && ++polls > pollsToStop; }

}  // namespace

// Faces added at once to a built tree (a block, a wall and a sheet across the
// city) stand in it as if the tree had been built with them: each in place,
// covering its area once, painted in order. Taken out again, whether they
// were all in or the adding was stopped half-way, they leave the tree as it
// was, with no piece of theirs left. The scene's faces can move to a larger
// array with their tree.
TEST(Bsp, FacesAddedAtOnceAndTakenOutAgain) {
  for (int stopAfter : {-1, 5}) {
    SCOPED_TRACE(stopAfter < 0 ? "all added" : "stopped after 5 nodes");
    Groupe g(1);
    city(g);
    bspTreeCreate(&g);
    const int base = g.nbContours;
    const std::vector<Painted> before = painted(g);
    const int pieces = bspPieceCount;
    const Contour* array = g.contours;
    ASSERT_GT(g.extend(g.capacity + 8, true), base + 8);
    EXPECT_NE(g.contours, array) << "the faces moved";
    EXPECT_EQ(painted(g), before) << "their tree with them";
    checkTree(g);
    // A block across the buildings, a wall along the city and a sheet
    // slanting through them: each is cut.
    addBox(g, 2, -3, -1, 4, 12, 5);
    addQuad(g, {-8, 3, -1, 17, 3, -1, 17, 3, 8, -8, 3, 8});
    addQuad(g, {-9, 14, 0.5f, 16, -8, 10, 16, -8, 11, -9, 14, 1.5f});
    polls = 0;
    pollsToStop = stopAfter;
    EXPECT_EQ(bspTreeAddFaces(g.bsp, chainFrom(g, base), stopAfterPolls, nullptr), stopAfter < 0);
    pollsToStop = -1;
    if (stopAfter < 0) {
      bspTreeSetVisibleSegments(g.bsp);
      checkTree(g);
      for (const auto& eye : kEyes) checkOrder(g, eye);
      EXPECT_GT(bspPieceCount, pieces) << "the new faces are cut";
    }
    bspTreeRemoveFaces(g.bsp, &g.contours[base], g.nbContours - base);
    g.dropFacesFrom(base);
    EXPECT_EQ(g.nbContours, base);
    EXPECT_EQ(painted(g), before);
    EXPECT_EQ(bspPieceCount, pieces);
    checkTree(g);
  }
}

// The edge flags of the pieces of faces of many points (a disc of 300 and a
// notched ring of 200, cut by walls across them) are those of the test of
// each edge against every edge of its source.
TEST(Bsp, EdgeFlagsOfPiecesOfLargeFaces) {
  Groupe g(1);
  Ring disc, notched;
  for (int i = 0; i < 300; i++) {
    const double a = 6.283185307179586 * i / 300;
    disc.insert(disc.end(), {float(10 * std::cos(a)), float(10 * std::sin(a)), 2});
  }
  for (int i = 0; i < 200; i++) {
    // In a plane slanting along x.
    const double a = 6.283185307179586 * i / 200, r = (i / 10) % 2 ? 8 : 6, x = r * std::cos(a);
    notched.insert(notched.end(), {float(x), float(r * std::sin(a)), float(4 + 0.05 * x)});
  }
  // The walls first, the large faces then cut by their planes.
  addQuad(g, {-12, 1.5f, 0, 12, 1.5f, 0, 12, 1.5f, 6, -12, 1.5f, 6});
  addQuad(g, {3, -12, 0, 3, 12, 0, -3, 12, 6, -3, -12, 6});
  addQuad(g, {-12, -12, 0.5f, 12, -12, 0.5f, 12, 12, 5.5f, -12, 12, 5.5f});
  bspTreeCreate(&g);
  for (const Ring* r : {&disc, &notched}) {
    const int i = g.addContour(r->data(), int(r->size() / 3), true);
    ASSERT_GE(i, 0);
    bspFaceAdd(g.bsp, &g.contours[i]);
  }
  bspTreeSetVisibleSegments(g.bsp);
  checkTree(g);
  int pieces = 0, shown = 0, hidden = 0;
  for (bspFace* f : traverse(g.bsp, kEyes[0])) {
    if (!f->source || f->source->count - 1 < 200) continue;
    pieces++;
    for (int k = 0; k + 1 < f->count; k++) {
      const bool on = SegmentSurContour3D(f->points + 3 * k, f->points + 3 * (k + 1), f->source->points,
                                          f->source->count - 1);
      EXPECT_EQ(f->visibles[k], on ? 1 : 0) << "edge " << k;
      (on ? shown : hidden)++;
    }
  }
  EXPECT_GT(pieces, 4);
  EXPECT_GT(shown, 300) << "the outlines";
  EXPECT_GT(hidden, 4) << "the cuts";
}
