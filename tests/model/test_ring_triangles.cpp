// The triangles that fill a projected ring (glTriangulateProjected) held
// against a plain ear clipping written out here the straightforward way:
// the ring's links followed point by point, every other point tested
// against each ear. The computing fills are cut by a quicker walk of the
// same clipping, and the pixels a point counts depend on every triangle,
// so the two must agree triangle for triangle, corner for corner.
#include "model/gl_compute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gl_scene_util.h"
#include "model/bsp.h"
#include "model/projection.h"

using namespace gl_test;

namespace {

struct Cut {
  int count = 0;  // triangles, 0 for none, -1 for the tessellator
  std::vector<unsigned> triangles;
  bool fan = false;  // the convex ring's fan
};

double crossOf(const float* a, const float* b, const float* c) {
  return (double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]);
}

bool same(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1]; }

int signChanges(const std::vector<float>& steps) {
  int changes = 0, first = 0, last = 0;
  for (float d : steps) {
    const int sign = d > 0 ? 1 : d < 0 ? -1 : 0;
    if (sign == 0) continue;
    if (first == 0) first = sign;
    if (last != 0 && sign != last) ++changes;
    last = sign;
  }
  return last != 0 && last != first ? changes + 1 : changes;
}

// The plain ear clipping, with the same rules for the rings it leaves to
// the tessellator and for the convex rings it fans.
Cut plainCut(const std::vector<float>& ring) {
  const float* pts = ring.data();
  const int n = int(ring.size() / 2);
  Cut cut;
  if (n < 3) return cut;
  std::vector<int> idx;
  for (int i = 0; i < n; ++i)
    if (idx.empty() || !same(pts + 2 * i, pts + 2 * idx.back())) idx.push_back(i);
  while (idx.size() > 1 && same(pts + 2 * idx.back(), pts + 2 * idx[0])) idx.pop_back();
  const int m = int(idx.size());
  if (m < 3) return cut;
  cut.count = -1;
  if (m > 400) return cut;
  auto at = [&](int k) { return pts + 2 * idx[k]; };

  const double rim = double(_echelle) * _echelle;
  const bool outside = bqHorizonJoinedOutside();
  int runs = 0;
  bool onRim = false, firstOnRim = false;
  for (int k = 0; k < m; ++k) {
    const double d = double(at(k)[0]) * at(k)[0] + double(at(k)[1]) * at(k)[1] - rim;
    const bool r = outside ? d > -1e-3 * rim : std::fabs(d) < 1e-3 * rim;
    if (k == 0) firstOnRim = r;
    if (r && !onRim) ++runs;
    onRim = r;
  }
  if (runs > 1 && onRim && firstOnRim) --runs;
  if (runs > 1) return cut;

  double area = 0;
  bool left = true, right = true;
  std::vector<float> dx, dy;
  for (int k = 0; k < m; ++k) {
    const float* a = at((k + m - 1) % m);
    const float* b = at(k);
    const float* c = at((k + 1) % m);
    area += double(b[0]) * c[1] - double(c[0]) * b[1];
    left = left && crossOf(a, b, c) >= 0;
    right = right && crossOf(a, b, c) <= 0;
    dx.push_back(c[0] - b[0]);
    dy.push_back(c[1] - b[1]);
  }
  if (std::fabs(area) < 1e-6) return cut;
  const double s = area > 0 ? 1.0 : -1.0;
  if ((s > 0 ? left : right) && signChanges(dx) <= 2 && signChanges(dy) <= 2) {
    cut.fan = true;
    for (int k = 1; k + 1 < m; ++k) cut.triangles.insert(cut.triangles.end(), {unsigned(idx[0]), unsigned(idx[k]), unsigned(idx[k + 1])});
    cut.count = m - 2;
    return cut;
  }

  std::vector<int> prev(m), next(m);
  for (int k = 0; k < m; ++k) {
    prev[k] = (k + m - 1) % m;
    next[k] = (k + 1) % m;
  }
  int remaining = m, k = 0, tries = 0;
  auto emit = [&](int ka, int kb, int kc) {
    cut.triangles.insert(cut.triangles.end(), {unsigned(idx[ka]), unsigned(idx[kb]), unsigned(idx[kc])});
  };
  while (remaining > 3) {
    if (tries > remaining) {  // no ear: left to the tessellator
      cut.triangles.clear();
      return cut;
    }
    const int ka = prev[k], kc = next[k];
    const float *a = at(ka), *b = at(k), *c = at(kc);
    const double turn = crossOf(a, b, c) * s;
    bool ear = turn > 0;
    for (int j = next[kc]; ear && j != ka; j = next[j]) {
      const float* q = at(j);
      if (same(q, a) || same(q, b) || same(q, c)) continue;
      if (crossOf(a, b, q) * s >= 0 && crossOf(b, c, q) * s >= 0 && crossOf(c, a, q) * s >= 0) ear = false;
    }
    if (ear || turn == 0) {
      if (ear) emit(ka, k, kc);
      next[ka] = kc;
      prev[kc] = ka;
      --remaining;
      k = ka;
      tries = 0;
    } else {
      k = kc;
      ++tries;
    }
  }
  if (crossOf(at(prev[k]), at(k), at(next[k])) != 0) emit(prev[k], k, next[k]);
  const int t = int(cut.triangles.size() / 3);
  double sum = 0;
  for (int i = 0; i < t; ++i)
    sum += std::fabs(crossOf(pts + 2 * cut.triangles[3 * i], pts + 2 * cut.triangles[3 * i + 1],
                             pts + 2 * cut.triangles[3 * i + 2]));
  if (std::fabs(sum - std::fabs(area)) > 1e-4 * std::fabs(area) + 1e-6) {
    cut.triangles.clear();
    return cut;
  }
  cut.count = t;
  return cut;
}

Cut quickCut(const std::vector<float>& ring) {
  Cut cut;
  const unsigned* tri = nullptr;
  cut.count = glTriangulateProjected(ring.data(), int(ring.size() / 2), &tri);
  if (cut.count > 0) cut.triangles.assign(tri, tri + 3 * cut.count);
  return cut;
}

// The horizon circle's radius the computing squares use, for the rings'
// rim test, restored after.
class RingTriangles : public testing::Test {
 protected:
  void SetUp() override {
    scale_ = _echelle;
    _echelle = ComputingRay;
  }
  void TearDown() override { _echelle = scale_; }
  float scale_ = 1;
};

std::vector<float> reversed(std::vector<float> r) {
  std::vector<float> out;
  for (size_t i = r.size(); i >= 2; i -= 2) out.insert(out.end(), {r[i - 2], r[i - 1]});
  return out;
}

std::vector<float> snapped(std::vector<float> r) {
  for (float& v : r) v = std::nearbyint(v * 256.0f) / 256.0f;
  return r;
}

// Points around the origin from angle a0 to a1 (degrees) at radius r.
void arc(std::vector<float>& ring, double r, double a0, double a1, int steps) {
  for (int i = 0; i <= steps; ++i) {
    const double a = (a0 + (a1 - a0) * i / steps) * 3.14159265358979 / 180;
    ring.insert(ring.end(), {float(r * std::cos(a)), float(r * std::sin(a))});
  }
}

// A wall's image: the stretch of a ring between two circles, as a wall
// above the eye projects (its foot on the outer arc, its top bowing in).
std::vector<float> annularSector(double inner, double outer, double a0, double a1, int steps) {
  std::vector<float> r;
  arc(r, outer, a0, a1, steps);
  arc(r, inner, a1, a0, steps);
  return snapped(r);
}

unsigned seed = 12345;
double uniform() {
  seed = seed * 1664525u + 1013904223u;
  return (seed >> 8) / 16777216.0;
}

// A ring around a centre with random radii: simple, often concave.
std::vector<float> star(int points, double rmin, double rmax) {
  std::vector<float> r;
  const double cx = -20 + 40 * uniform(), cy = -20 + 40 * uniform();
  for (int i = 0; i < points; ++i) {
    const double a = 2 * 3.14159265358979 * (i + 0.8 * uniform()) / points;
    const double rad = rmin + (rmax - rmin) * uniform();
    r.insert(r.end(), {float(cx + rad * std::cos(a)), float(cy + rad * std::sin(a))});
  }
  return r;
}

void expectSameCut(const std::vector<float>& ring) {
  const Cut want = plainCut(ring);
  const Cut got = quickCut(ring);
  EXPECT_EQ(got.count, want.count);
  EXPECT_EQ(got.triangles, want.triangles);
}

// Twice the ring's area by the shoelace formula.
double ringArea(const std::vector<float>& r) {
  const int n = int(r.size() / 2);
  double a = 0;
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    a += double(r[2 * i]) * r[2 * j + 1] - double(r[2 * j]) * r[2 * i + 1];
  }
  return a;
}

TEST_F(RingTriangles, HandWorkedCutsOfAConvexAndAConcaveRing) {
  // A square is fanned from its first point.
  EXPECT_EQ(quickCut({0, 0, 4, 0, 4, 4, 0, 4}).triangles, (std::vector<unsigned>{0, 1, 2, 0, 2, 3}));
  // A chevron, its notch at point 3: the ears at 0 and 1 hold the notch,
  // the one at 2 is cut first, then the one at 1 and what is left.
  const Cut chevron = quickCut({0, 0, 4, 0, 4, 4, 2, 1, 0, 4});
  EXPECT_EQ(chevron.count, 3);
  EXPECT_EQ(chevron.triangles, (std::vector<unsigned>{1, 2, 3, 0, 1, 3, 4, 0, 3}));
}

TEST_F(RingTriangles, AgreeWithThePlainClippingOnATableOfRings) {
  std::vector<float> longArc;
  arc(longArc, 80, 0, 300, 420);
  longArc.insert(longArc.end(), {0, 0});
  std::vector<float> flatArc;  // an arc a fifth of a pixel off its chord
  arc(flatArc, 5000, 89.5, 90.5, 12);
  for (float& v : flatArc) v -= (&v - flatArc.data()) % 2 ? 4960 : 0;
  flatArc = snapped(flatArc);
  const struct {
    const char* name;
    std::vector<float> ring;
  } cases[] = {
      {"square", {0, 0, 4, 0, 4, 4, 0, 4}},
      {"square, points along its edges", {0, 0, 2, 0, 4, 0, 4, 2, 4, 4, 2, 4, 0, 4, 0, 2}},
      {"chevron", {0, 0, 4, 0, 4, 4, 2, 1, 0, 4}},
      {"L", {0, 0, 6, 0, 6, 3, 3, 3, 3, 6, 0, 6}},
      {"L started at its inner corner", {3, 3, 3, 6, 0, 6, 0, 0, 6, 0, 6, 3}},
      {"comb", {0, 0, 10, 0, 10, 5, 8, 5, 8, 1, 6, 1, 6, 5, 4, 5, 4, 1, 2, 1, 2, 5, 0, 5}},
      {"wall image", annularSector(55, 90, 20, 70, 6)},
      {"thin wall image", annularSector(88, 90, 10, 95, 12)},
      {"wall image across the rim", annularSector(60, 100, -30, 40, 8)},
      {"nearly flat arc closed by its chord", flatArc},
      {"sliver: a point a grid step off the line", {0, 0, 50, 1.0f / 256, 100, 0, 50, 20, 49, 0.5f}},
      {"flat point in the notch", {0, 0, 8, 0, 8, 8, 6, 4, 4, 2, 2, 4, 0, 8}},
      {"notch point on the first ear's closing edge", {0, 0, 4, 0, 4, 4, 2, 2, 0, 4}},
      {"notch point on the first ear's closing edge, a point before it", {0, 0, 4, 0, 4, 2, 4, 4, 2, 2, 0, 4}},
      {"touching itself at a point", {0, 0, 4, 0, 2, 2, 4, 4, 0, 4, 2, 2}},
      {"repeated points and closing point", {0, 0, 0, 0, 6, 0, 6, 3, 6, 3, 3, 3, 3, 6, 0, 6, 0, 0}},
      {"spike going back on itself", {0, 0, 6, 0, 6, 6, 3, 6, 3, 9, 3, 6, 0, 6}},
      {"bow tie", {0, 0, 4, 4, 4, 0, 0, 4}},
      {"figure eight through a shared point", {0, 0, 2, 2, 4, 0, 4, 4, 2, 2, 0, 4}},
      {"loop winding twice", {10, 0, 0, 10, -10, 0, 0, -10, 11, 0, 0, 11, -11, 0, 0, -11}},
      {"all on one line", {0, 0, 1, 1, 2, 2, 3, 3}},
      {"two points", {0, 0, 5, 5, 0, 0}},
      {"longer than the clipping takes", longArc},
  };
  for (const auto& c : cases) {
    for (bool reverse : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (reverse ? ", clockwise" : ""));
      const std::vector<float> ring = reverse ? reversed(c.ring) : c.ring;
      expectSameCut(ring);
    }
  }
  // The cases hold both ways out of the quick walk: fans, clipped rings,
  // and rings left to the tessellator.
  int fans = 0, clipped = 0, left = 0;
  for (const auto& c : cases) {
    const Cut want = plainCut(c.ring);
    fans += want.fan;
    clipped += !want.fan && want.count > 0;
    left += want.count < 0;
  }
  EXPECT_GE(fans, 2);
  EXPECT_GE(clipped, 8);
  EXPECT_GE(left, 3);
}

// Random simple rings, on GL's grid and off it, each way round and started
// anywhere: the same triangles, and (an independent check) triangles that
// turn the ring's way and add up to its area.
TEST_F(RingTriangles, AgreeWithThePlainClippingOnRandomRings) {
  seed = 12345;
  int clipped = 0;
  for (int i = 0; i < 600; ++i) {
    std::vector<float> ring = star(4 + i % 37, 5 + 10 * uniform(), 30 + 40 * uniform());
    if (i % 2) ring = snapped(ring);
    if (i % 3 == 0) ring = reversed(ring);
    const int shift = int(uniform() * ring.size() / 2);
    std::rotate(ring.begin(), ring.begin() + 2 * shift, ring.end());
    SCOPED_TRACE(testing::Message() << "ring " << i);
    expectSameCut(ring);
    const Cut got = quickCut(ring);
    ASSERT_GT(got.count, 0);
    clipped += !plainCut(ring).fan;
    const double area = ringArea(ring), s = area > 0 ? 1 : -1;
    double sum = 0;
    for (int t = 0; t < got.count; ++t) {
      const double turn = crossOf(&ring[2 * got.triangles[3 * t]], &ring[2 * got.triangles[3 * t + 1]],
                                  &ring[2 * got.triangles[3 * t + 2]]);
      EXPECT_GT(turn * s, 0) << "triangle " << t;
      sum += std::fabs(turn);
    }
    EXPECT_NEAR(sum, std::fabs(area), 1e-6 * std::fabs(area));
  }
  EXPECT_GT(clipped, 400);
  // Random points in a box, most of them rings that cross themselves.
  for (int i = 0; i < 300; ++i) {
    std::vector<float> ring;
    for (int k = 0, n = 4 + i % 9; k < n; ++k) ring.insert(ring.end(), {float(50 * uniform()), float(50 * uniform())});
    if (i % 2) ring = snapped(ring);
    SCOPED_TRACE(testing::Message() << "tangle " << i);
    expectSameCut(ring);
  }
}

// The rings the computing fills cut: the faces of a small city projected
// from eyes in its streets and above it, in each map, on GL's grid.
class ProjectedRingTriangles : public SceneDrawTest {};

std::vector<std::vector<float>>* projected = nullptr;

void keepProjected(bspFace* f) {
  const int n = bqProjetePoints(f->points, f->count, true);
  if (n < 3) return;
  std::vector<float> r(bqPROJSTACK, bqPROJSTACK + 2 * n);
  projected->push_back(snapped(r));
}

TEST_F(ProjectedRingTriangles, AgreeWithThePlainClipping) {
  Scene s = newScene(200);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const float x0 = i * 30.0f, y0 = j * 30.0f, x1 = x0 + 18, y1 = y0 + 16, h = 8 + 7 * i + 4 * j;
      const float xm = x0 + 9, ym = y0 + 8;
      const bool l = (i + j) % 2 == 0;
      std::vector<float> ring = l ? std::vector<float>{x0, y0, x1, y0, x1, ym, xm, ym, xm, y1, x0, y1}
                                  : std::vector<float>{x0, y0, x1, y0, x1, y1, x0, y1};
      addRingBuilding(*s, ring, h);
    }
  buildTree(*s);
  std::vector<std::vector<float>> rings;
  projected = &rings;
  const float eyes[][3] = {{24, 24, 1.6f}, {55, 10, 1.6f}, {40, 70, 12}, {-10, 40, 3}};
  int clipped = 0;
  for (const auto& e : eyes)
    for (int code : {kProjIsoaire, kProjStereographic, kProjEquidistant, kProjOrthogonal}) {
      Projection p = upView(code, ComputingRay, e[0], e[1], e[2]);
      bqInitSpherProjection(&p);
      const size_t before = rings.size();
      bspTreeTraverse(s->bsp, p.pv, keepProjected);
      for (size_t r = before; r < rings.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "eye " << e[0] << " " << e[1] << " " << e[2] << " code " << code
                                        << " ring " << r - before);
        const Cut want = plainCut(rings[r]);
        const Cut got = quickCut(rings[r]);
        ASSERT_EQ(got.count, want.count);
        ASSERT_EQ(got.triangles, want.triangles);
        clipped += !want.fan && want.count > 0;
      }
    }
  projected = nullptr;
  // Most walls' images are concave: the clipping, not the fan, cuts them.
  EXPECT_GT(clipped, 100);
}

}  // namespace
