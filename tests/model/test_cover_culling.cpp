// Coverage fills that leave hidden faces out, checked with real pixels: the
// culled fill must fill exactly the pixels of filling every face, while
// projecting fewer faces where walls hide others.
#include "model/cover_culling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gl_scene_util.h"
#include "model/gl_compute.h"
#include "model/projection.h"

using namespace gl_test;

namespace {

const int N = int(2 * ComputingRay);

class CoverCullingTest : public SceneDrawTest {
 protected:
  void SetUp() override {
    SceneDrawTest::SetUp();
    ASSERT_EQ(glInitCalcul(W, H), 1);
  }
};

// A box building: four walls from the ground and a roof.
void addBox(Groupe& g, float x0, float y0, float x1, float y1, float h) {
  addFace(g, {x0, y0, 0, x1, y0, 0, x1, y0, h, x0, y0, h});
  addFace(g, {x1, y0, 0, x1, y1, 0, x1, y1, h, x1, y0, h});
  addFace(g, {x1, y1, 0, x0, y1, 0, x0, y1, h, x1, y1, h});
  addFace(g, {x0, y1, 0, x0, y0, 0, x0, y0, h, x0, y1, h});
  addRoof(g, x0, y0, x1, y1, h);
}

struct Fill {
  std::vector<float> red;
  int projected = 0;
  int covered = 0;
};

Fill fill(Groupe* g, int code, const std::vector<float>& eye, bool cull, CoverFilter keep = nullptr) {
  Projection p = upView(code, ComputingRay, eye[0], eye[1], eye[2]);
  bqInitSpherProjection(&p);
  Fill f;
  EXPECT_EQ(glBeginComputingSquare(ComputingRay, 0, 0, 0), N);
  glColor4f(1, 0, 0, 1);
  f.projected = glComputeFillCovering(g, keep, cull);
  const float* px = glReadComputingSquare(N, GL_RED, 0);
  EXPECT_NE(px, nullptr);
  if (!px) return f;
  f.red.assign(px, px + N * N);
  for (float v : f.red) f.covered += v > 0.5f;
  return f;
}

// A wall 10 units in front of the eye (its top 46 degrees up), a lower box
// behind it, and a tower far behind whose top (57 degrees up) rises above
// the wall.
Scene wallBoxTower() {
  Scene s = newScene(32);
  addFace(*s, {-40, 10, 0, 40, 10, 0, 40, 10, 12, -40, 10, 12});
  addBox(*s, -5, 20, 5, 30, 8);
  addBox(*s, -5, 200, 5, 210, 300);
  return s;
}

// Blocks on a grid of side x side, 6 to 40 high, with 12-unit streets; and
// the ground.
Scene blocks(int side = 8) {
  Scene s = newScene(5 * side * side + 1);
  unsigned seed = 11;
  auto rnd = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      const float x0 = i * 42.0f, y0 = j * 42.0f;
      addBox(*s, x0, y0, x0 + 30 - 6 * rnd(), y0 + 30 - 6 * rnd(), 6 + 34 * rnd());
    }
  addRoof(*s, -100, -100, side * 42.0f + 100, side * 42.0f + 100, 0);
  return s;
}

TEST_F(CoverCullingTest, CulledFillsMatchFillingEveryFace) {
  struct Case {
    const char* name;
    std::function<Scene()> scene;
    std::vector<std::vector<float>> eyes;
  } cases[] = {
      {"wall, lower box behind, far tower", wallBoxTower, {{0, 0, 1.6f}, {30, -20, 1.6f}, {0, 15, 1.6f}, {0, 0, 30}}},
      {"blocks", [] { return blocks(); },
       {{36, 36, 1.6f}, {36, 100, 1.6f}, {160, 36, 1.6f}, {15, 15, 1.6f}, {-50, 150, 1.6f}, {200, 200, 25},
        {120, 77, 5}, {500, 500, 1.6f}}},
      // Far enough from the eye, cells are tested by blocks first.
      {"many blocks", [] { return blocks(30); },
       {{36, 36, 1.6f}, {630, 624, 1.6f}, {36, 1200, 1.6f}, {624, 1300, 3}, {-80, 600, 1.6f}, {640, 640, 30}}},
  };
  const int codes[] = {kProjIsoaire, kProjStereographic, kProjEquidistant};
  for (const Case& c : cases) {
    Scene s = c.scene();
    for (const auto& e : c.eyes)
      for (int code : codes) {
        SCOPED_TRACE(testing::Message() << c.name << ", eye " << e[0] << " " << e[1] << " " << e[2] << ", code "
                                        << code);
        const Fill all = fill(s.get(), code, e, false);
        const Fill culled = fill(s.get(), code, e, true);
        EXPECT_EQ(all.projected, s->nbContours);
        EXPECT_LE(culled.projected, all.projected);
        EXPECT_GT(all.covered, 0);
        EXPECT_EQ(culled.covered, all.covered);
        EXPECT_TRUE(culled.red == all.red) << "the culled fill differs in some pixel";
      }
  }
}

TEST_F(CoverCullingTest, HiddenFacesAreNotProjected) {
  // From the street in front of the wall the box behind it is hidden, the
  // tower is not; from above the wall and the box, only the tower rises
  // above the horizon.
  Scene s = wallBoxTower();
  const struct {
    std::vector<float> eye;
    int projected;
  } cases[] = {{{0, 0, 1.6f}, 1 + 5}, {{0, 0, 30}, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.eye[2]);
    EXPECT_EQ(fill(s.get(), kProjIsoaire, c.eye, true).projected, c.projected);
  }
  // In the blocks, a street point projects a small part of the faces.
  Scene b = blocks();
  EXPECT_LT(fill(b.get(), kProjIsoaire, {36, 100, 1.6f}, true).projected, b->nbContours / 3);
}

TEST_F(CoverCullingTest, EditedScenesAreSeenAfresh) {
  // Each edit makes a hidden part visible; the next culled fill must show it.
  const struct {
    const char* name;
    void (*edit)(Groupe& g);
  } edits[] = {
      {"a tall face added behind the wall", [](Groupe& g) { addFace(g, {-3, 40, 0, 3, 40, 0, 3, 40, 60, -3, 40, 60}); }},
      {"the box's roof raised in place",
       [](Groupe& g) {
         Contour& roof = g.contours[5];
         for (int i = 0; i < roof.count; ++i) roof.points[3 * i + 2] = 50;
         contourSetBox(&roof);
       }},
      {"the wall deleted", [](Groupe& g) { g.delContour(0, true); }},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.name);
    Scene s = wallBoxTower();
    const Fill before = fill(s.get(), kProjIsoaire, {0, 0, 1.6f}, true);
    e.edit(*s);
    const Fill all = fill(s.get(), kProjIsoaire, {0, 0, 1.6f}, false);
    const Fill culled = fill(s.get(), kProjIsoaire, {0, 0, 1.6f}, true);
    EXPECT_NE(all.covered, before.covered) << "the edit must change what is seen";
    EXPECT_TRUE(culled.red == all.red);
  }
}

TEST_F(CoverCullingTest, FacesTheFilterRefusesHideNothing) {
  // The wall made translucent and left to another drawing: the box behind it
  // is no longer hidden, in the stereographic map of the solar masks too.
  Scene s = wallBoxTower();
  s->contours[0].props.opacity = 0.5f;
  const CoverFilter opaque = [](const Contour& f) { return f.props.opacity > 0.99f; };
  for (int code : {kProjIsoaire, kProjStereographic}) {
    SCOPED_TRACE(code);
    const Fill all = fill(s.get(), code, {0, 0, 1.6f}, false, opaque);
    const Fill culled = fill(s.get(), code, {0, 0, 1.6f}, true, opaque);
    EXPECT_EQ(all.projected, s->nbContours - 1);
    // All but the box's back wall, which its front wall hides.
    EXPECT_EQ(culled.projected, s->nbContours - 2) << "the wall hides nothing when it is not filled";
    EXPECT_LT(all.covered, fill(s.get(), code, {0, 0, 1.6f}, false).covered);
    EXPECT_TRUE(culled.red == all.red);
  }
}

TEST_F(CoverCullingTest, OtherViewsFillEveryFace) {
  // Looking sideways or in the orthogonal map nothing is left out.
  Scene s = wallBoxTower();
  Projection side = upView(kProjIsoaire, ComputingRay, 0, 0, 1.6f);
  side.target[1] = 1;
  side.target[2] = 1.6f;
  Projection ortho = upView(kProjOrthogonal, ComputingRay, 0, 0, 1.6f);
  for (Projection p : {side, ortho}) {
    SCOPED_TRACE(p.code);
    bqInitSpherProjection(&p);
    ASSERT_EQ(glBeginComputingSquare(ComputingRay, 0, 0, 0), N);
    EXPECT_EQ(glComputeFillCovering(s.get(), nullptr), s->nbContours);
  }
}

}  // namespace

namespace {

// A long low wall 10 units in front of an eye 0.01 over the ground, and
// behind it narrow walls whose tops stand from two degrees to a hair under
// the wall's top, as seen from the eye: left out or drawn, they must change
// no pixel.
Scene justUnderAWall() {
  Scene s = newScene(64);
  addFace(*s, {-40, 10, 0, 40, 10, 0, 40, 10, 5, -40, 10, 5});
  const double kDeg = 3.14159265358979 / 180;
  for (int i = 0; i < 41; ++i) {
    const float x = -20 + i;
    const double wall = std::atan2(4.99, std::hypot(x / 2, 10.0));
    const double under = (0.05 + 2.0 * (i % 8) / 7) * kDeg;
    const float h = float(0.01 + std::hypot(double(x), 20.0) * std::tan(wall - under));
    addFace(*s, {x, 20, 0, x + 0.6f, 20, 0, x + 0.6f, 20, h, x, 20, h});
  }
  return s;
}

// The fill of a diffuse mask: the horizon drawn as a line, then the faces.
Fill fillUnderHorizonLine(Groupe* g, const std::vector<float>& eye, bool cull) {
  Projection p = upView(kProjOrthogonal, ComputingRay, eye[0], eye[1], eye[2]);
  bqInitSpherProjection(&p);
  Fill f;
  EXPECT_EQ(glBeginComputingSquare(ComputingRay, 0, 0, 0), N);
  glColor4f(1, 0, 0, 1);
  const int n = bqEllipsePoints(bqPROJSTACK, ComputingRay, ComputingRay, 0, 0, 0, 360);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, bqPROJSTACK);
  glDrawArrays(GL_LINE_LOOP, 0, n);
  glDisableClientState(GL_VERTEX_ARRAY);
  f.projected = glComputeFillCovering(g, nullptr, cull, true);
  const float* px = glReadComputingSquare(N, GL_RED, 0);
  EXPECT_NE(px, nullptr);
  if (!px) return f;
  f.red.assign(px, px + N * N);
  for (float v : f.red) f.covered += v > 0.5f;
  return f;
}

}  // namespace

TEST_F(CoverCullingTest, UnderAHorizonLineTheOrthogonalMapIsCulledToo) {
  // The orthogonal map crowds the low walls of a city into the pixels along
  // the rim. Under the horizon line, leaving the hidden faces out must change
  // no pixel there or elsewhere. Eyes just over the ground, as the solar
  // masks see, and higher.
  struct Case {
    const char* name;
    std::function<Scene()> scene;
    std::vector<std::vector<float>> eyes;
    bool street;  // the eyes at 0.01 stand in the streets
  } cases[] = {
      {"wall, lower box behind, far tower", wallBoxTower, {{0, 0, 0.01f}, {30, -20, 1.6f}, {0, 15, 0.01f}, {0, 0, 30}},
       false},
      {"walls just under a wall", justUnderAWall, {{0, 0, 0.01f}, {0.3f, 0, 0.01f}, {-2, 1, 0.01f}}, false},
      {"blocks", [] { return blocks(12); },
       {{36, 36, 0.01f}, {36, 200, 0.01f}, {240, 36, 1.6f}, {15, 15, 0.01f}, {-50, 150, 0.01f}, {260, 260, 25},
        {120, 77, 5}, {180, 36, 0.01f}, {36, 120, 0.01f}, {78, 78, 0.01f}},
       true},
      {"many blocks", [] { return blocks(30); },
       {{36, 36, 0.01f}, {630, 624, 0.01f}, {36, 1200, 1.6f}, {624, 1300, 0.01f}, {-80, 600, 0.01f}}, false},
  };
  for (const Case& c : cases) {
    Scene s = c.scene();
    for (const auto& e : c.eyes) {
    SCOPED_TRACE(testing::Message() << c.name << ", eye " << e[0] << " " << e[1] << " " << e[2]);
    const Fill all = fillUnderHorizonLine(s.get(), e, false);
    const Fill culled = fillUnderHorizonLine(s.get(), e, true);
    EXPECT_EQ(all.projected, s->nbContours);
    EXPECT_GT(all.covered, 0);
    EXPECT_EQ(culled.covered, all.covered);
    EXPECT_TRUE(culled.red == all.red) << "the culled fill differs in some pixel";
    if (c.street && e[2] < 1) {
      EXPECT_LT(culled.projected, all.projected / 2) << "a street point must leave out most faces";
    }
  }
  }
  // Without the line nothing is left out in that map.
  Scene s = blocks(12);
  Projection p = upView(kProjOrthogonal, ComputingRay, 36, 36, 0.01f);
  bqInitSpherProjection(&p);
  ASSERT_EQ(glBeginComputingSquare(ComputingRay, 0, 0, 0), N);
  EXPECT_EQ(glComputeFillCovering(s.get(), nullptr), s->nbContours);
}

TEST(CoverAtan2, KeepsWithinItsErrorOfTheLibrarysAtan2) {
  // Every quadrant, the axes, both octants of each, tiny and huge values.
  const double cases[][2] = {{0, 1},  {1, 0},   {0, -1},     {-1, 0},     {1, 1},   {-1, -1}, {1e-9, 1},
                             {1, 1e-9}, {-3, 2}, {2, -3},     {1e6, -1e-3}, {-1e-3, 1e6}, {0.5, 0.4999}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c[0] << ", " << c[1]);
    EXPECT_NEAR(coverAtan2(c[0], c[1]), std::atan2(c[0], c[1]), kCoverAtanError);
  }
  EXPECT_EQ(coverAtan2(0, 0), 0.0);
  double worst = 0;
  for (int i = 0; i < 100000; ++i) {
    const double a = -3.14159 + 6.28318 * i / 100000, r = 0.01 + i % 97;
    worst = std::max(worst, std::fabs(coverAtan2(r * std::sin(a), r * std::cos(a)) - std::atan2(r * std::sin(a), r * std::cos(a))));
  }
  EXPECT_LT(worst, kCoverAtanError);
}
