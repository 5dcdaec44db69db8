// Coverage fills and per-face counts that leave hidden faces out, checked
// with real pixels: the culled drawing must give exactly the pixels of
// drawing every face, looking up and looking down, while projecting fewer
// faces where walls hide others.
#include "model/cover_culling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gl_scene_util.h"
#include "model/compute_threads.h"
#include "model/fill_coverage.h"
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

struct Fill {
  std::vector<float> red;
  int projected = 0;
  int covered = 0;
};

// A spherical view from the eye looking straight up, or straight down.
Projection view(int code, const std::vector<float>& eye, bool up) {
  Projection p = upView(code, ComputingRay, eye[0], eye[1], eye[2]);
  if (!up) p.target[2] = eye[2] - 1;
  return p;
}

// The computing square as filled, with the number of faces projected.
Fill readFill(int projected) {
  Fill f;
  f.projected = projected;
  const float* px = glReadComputingSquare(N, GL_RED, 0);
  EXPECT_NE(px, nullptr);
  if (!px) return f;
  f.red.assign(px, px + N * N);
  for (float v : f.red) f.covered += v > 0.5f;
  return f;
}

Fill fill(Groupe* g, int code, const std::vector<float>& eye, bool cull, CoverFilter keep = nullptr,
          bool up = true) {
  Projection p = view(code, eye, up);
  bqInitSpherProjection(&p);
  EXPECT_EQ(glBeginComputingSquare(ComputingRay, 0, 0, 0), N);
  glColor4f(1, 0, 0, 1);
  return readFill(glComputeFillCovering(g, keep, cull));
}

// A view looking sideways and one in the orthogonal map: views that are
// never culled.
std::vector<Projection> unculledViews() {
  Projection side = upView(kProjIsoaire, ComputingRay, 0, 0, 1.6f);
  side.target[1] = 1;
  side.target[2] = 1.6f;
  return {side, upView(kProjOrthogonal, ComputingRay, 0, 0, 1.6f)};
}

// A wall 10 units in front of the eye (its top 46 degrees up), a lower box
// behind it, and a tower far behind whose top (57 degrees up) rises above
// the wall.
Scene wallBoxTower() {
  Scene s = newScene(32);
  addFace(*s, {-40, 10, 0, 40, 10, 0, 40, 10, 12, -40, 10, 12});
  addBlockBuilding(*s, -5, 20, 5, 30, 8);
  addBlockBuilding(*s, -5, 200, 5, 210, 300);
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
      addBlockBuilding(*s, x0, y0, x0 + 30 - 6 * rnd(), y0 + 30 - 6 * rnd(), 6 + 34 * rnd());
    }
  addRoof(*s, -100, -100, side * 42.0f + 100, side * 42.0f + 100, 0);
  return s;
}

Scene withTree(Scene s) {
  buildTree(*s);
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
      for (int code : codes)
        for (bool up : {true, false}) {
          SCOPED_TRACE(testing::Message() << c.name << ", eye " << e[0] << " " << e[1] << " " << e[2] << ", code "
                                          << code << (up ? ", up" : ", down"));
          const Fill all = fill(s.get(), code, e, false, nullptr, up);
          const Fill culled = fill(s.get(), code, e, true, nullptr, up);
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
  // Looking down from the street, the wall's foot hides the feet of the box
  // and of the tower, and the roofs are above the eye.
  const struct {
    std::vector<float> eye;
    bool up;
    int projected;
  } cases[] = {{{0, 0, 1.6f}, true, 1 + 5}, {{0, 0, 30}, true, 5}, {{0, 0, 1.6f}, false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.eye[2] << (c.up ? " up" : " down"));
    EXPECT_EQ(fill(s.get(), kProjIsoaire, c.eye, true, nullptr, c.up).projected, c.projected);
  }
  // In the blocks, a street point projects a small part of the faces.
  Scene b = blocks();
  EXPECT_LT(fill(b.get(), kProjIsoaire, {36, 100, 1.6f}, true).projected, b->nbContours / 3);
  EXPECT_LT(fill(b.get(), kProjIsoaire, {36, 100, 1.6f}, true, nullptr, false).projected,
            b->nbContours / 3);
}

TEST(CoverReadPixels, FindsTheCentresOfThePixelsReadInABox) {
  // A square of 10: pixel (c, r) has its centre at (c - 4.5, r - 4.5).
  CoverReadPixels read;
  read.assign(10, {3, 12, -1}, {4, 0, 9});  // (12, 0) is held to (9, 0), (-1, 9) to (0, 9)
  const struct {
    double x0, x1, y0, y1;
    bool any;
  } cases[] = {
      {-1.5, -1.5, -0.5, -0.5, true},    // exactly the centre of (3, 4)
      {-1.6, -1.45, -0.6, -0.45, true},  // around it
      {-1.4, 3, -3, 4, false},           // its centre a tenth of a pixel to the left
      {-1.5, -1.5, -0.4, 3, false},      // a tenth of a pixel below
      {-1.47, 3, -3, 4, true},           // within a thirty-second of a pixel
      {4.4, 4.6, -4.6, -4.4, true},      // (9, 0)
      {-4.6, -4.4, 4.4, 4.6, true},      // (0, 9)
      {-100, 100, -100, 100, true},      // the whole square and beyond
      {5, 100, -100, 100, false},        // beyond its right edge
      {-3, -2, 1, 3, false},             // an empty part
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << " " << c.x1 << " " << c.y0 << " " << c.y1);
    EXPECT_EQ(read.anyIn(c.x0, c.x1, c.y0, c.y1), c.any);
  }
  EXPECT_EQ(read.side(), 10);
  CoverReadPixels none;
  EXPECT_FALSE(none.anyIn(-100, 100, -100, 100));
}

TEST_F(CoverCullingTest, FillsReadAtFewPixelsMatchFillingEveryFaceThere) {
  // The pixels read lie on two arcs, as the sun's positions of two days do.
  std::vector<int> cols, rows;
  for (int k = 0; k < 120; ++k) {
    const double a = 0.2 + 2.7 * k / 120, r = k < 60 ? 0.85 : 0.45;
    cols.push_back(int(N / 2.0 * (1 + r * std::cos(a))));
    rows.push_back(int(N / 2.0 * (1 + r * std::sin(a) - 0.3)));
  }
  CoverReadPixels read;
  read.assign(N, cols, rows);
  // Without the ground, as in the generated cities: from an eye below the
  // walls' feet a gap stays under every wall, and walls hide nothing.
  Scene s = blocks(30);
  s->delContour(s->nbContours - 1, true);
  // Eyes in the streets, at the walls' feet and a little below them, and
  // above the roofs.
  const std::vector<std::vector<float>> eyes = {
      {36, 36, 1.6f}, {630, 624, 0.02f}, {630, 624, -0.02f}, {36, 1200, 0}, {640, 640, 30}};
  int covered = 0;
  for (const auto& e : eyes)
    for (int code : {kProjStereographic, kProjIsoaire}) {
      SCOPED_TRACE(testing::Message() << "eye " << e[0] << " " << e[1] << " " << e[2] << ", code " << code);
      const Fill all = fill(s.get(), code, e, false);
      Projection p = view(code, e, true);
      bqInitSpherProjection(&p);
      ASSERT_EQ(glBeginComputingSquare(ComputingRay, 0, 0, 0), N);
      glColor4f(1, 0, 0, 1);
      const Fill culled = readFill(glComputeFillCovering(s.get(), nullptr, true, false, &read));
      const Fill culledAll = fill(s.get(), code, e, true);
      for (size_t k = 0; k < cols.size(); ++k) {
        const int at = rows[k] * N + cols[k];
        covered += all.red[at] > 0.5f;
        EXPECT_EQ(culled.red[at], all.red[at]) << "pixel " << cols[k] << " " << rows[k];
      }
      EXPECT_LT(culled.projected, culledAll.projected) << "faces that reach no pixel read are left out";
    }
  EXPECT_GT(covered, 100) << "pixels read must be covered";
  // A square of another side than the view's is not this view's: every face
  // culled as without it.
  CoverReadPixels other;
  other.assign(N + 2, cols, rows);
  const std::vector<float> e = {630, 624, 1.6f};
  Projection p = view(kProjIsoaire, e, true);
  bqInitSpherProjection(&p);
  ASSERT_EQ(glBeginComputingSquare(ComputingRay, 0, 0, 0), N);
  EXPECT_EQ(glComputeFillCovering(s.get(), nullptr, true, false, &other), fill(s.get(), kProjIsoaire, e, true).projected);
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

TEST_F(CoverCullingTest, GridsKeptForSeveralScenesFollowEachScene) {
  struct Open {
    Scene scene;
    std::vector<float> eye;
  };
  using Scenes = std::vector<Open>;
  // Each change comes after every scene was filled, the first scene first,
  // so that its grid is set aside; `seen` tells whether it changes what the
  // first scene's eye sees.
  const struct {
    const char* name;
    std::function<void(Scenes&)> change;
    bool seen;
  } cases[] = {
      {"nothing changed", [](Scenes&) {}, false},
      {"the box behind the first scene's wall raised",
       [](Scenes& s) {
         Contour& roof = s[0].scene->contours[5];
         for (int i = 0; i < roof.count; ++i) roof.points[3 * i + 2] = 50;
         contourSetBox(&roof);
       },
       true},
      {"a tall face added behind the first scene's wall",
       [](Scenes& s) { addFace(*s[0].scene, {-3, 40, 0, 3, 40, 0, 3, 40, 60, -3, 40, 60}); }, true},
      {"the first scene's wall deleted", [](Scenes& s) { s[0].scene->delContour(0, true); }, true},
      {"the first scene closed and another opened",
       [](Scenes& s) {
         s[0].scene.reset();
         s[0].scene = blocks(3);
       },
       true},
      {"more scenes open than grids are kept",
       [](Scenes& s) {
         for (int k = 2; k < 7; ++k) s.push_back({blocks(k), {36, 36, 1.6f}});
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenes scenes;
    scenes.push_back({wallBoxTower(), {0, 0, 1.6f}});
    scenes.push_back({blocks(), {36, 100, 1.6f}});
    scenes.push_back({blocks(12), {160, 36, 1.6f}});
    std::vector<Fill> before;
    for (Open& o : scenes) {
      before.push_back(fill(o.scene.get(), kProjIsoaire, o.eye, true));
      EXPECT_TRUE(before.back().red == fill(o.scene.get(), kProjIsoaire, o.eye, false).red);
    }
    c.change(scenes);
    // Twice round: grids made in the first round are found again in the
    // second.
    for (int round = 0; round < 2; ++round)
      for (size_t k = 0; k < scenes.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "round " << round << ", scene " << k);
        Groupe* g = scenes[k].scene.get();
        const Fill all = fill(g, kProjIsoaire, scenes[k].eye, false);
        const Fill culled = fill(g, kProjIsoaire, scenes[k].eye, true);
        EXPECT_GT(all.covered, 0);
        EXPECT_TRUE(culled.red == all.red) << "the culled fill differs in some pixel";
        if (k < before.size()) {
          EXPECT_EQ(all.red != before[k].red, k == 0 && c.seen) << "what the change shows";
        }
      }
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
  for (Projection p : unculledViews()) {
    SCOPED_TRACE(p.code);
    bqInitSpherProjection(&p);
    ASSERT_EQ(glBeginComputingSquare(ComputingRay, 0, 0, 0), N);
    EXPECT_EQ(glComputeFillCovering(s.get(), nullptr), s->nbContours);
    bqShareHorizonRim(true);
    EXPECT_EQ(glCoverUnhiddenFaces(s.get()), nullptr);
    bqShareHorizonRim(false);
  }
}

TEST_F(CoverCullingTest, PerFaceCountsInOtherViewsDrawEveryFaceAsBefore) {
  // Looking sideways or in the orthogonal map, asking to leave hidden faces
  // out changes nothing: every face is drawn with its own horizon arcs.
  Scene s = withTree(wallBoxTower());
  for (Projection p : unculledViews()) {
    SCOPED_TRACE(p.code);
    bqInitSpherProjection(&p);
    glFacesViewFactors(s.get(), &p, true, false);
    const std::vector<float> plain(bqfloatZone, bqfloatZone + 3 * N * N);
    glFacesViewFactors(s.get(), &p, true, true);
    const std::vector<float> culled(bqfloatZone, bqfloatZone + 3 * N * N);
    EXPECT_TRUE(plain == culled);
    EXPECT_GT(std::count(plain.begin(), plain.end(), 1.0f), 0);
    EXPECT_LT(std::count(plain.begin(), plain.end(), 1.0f), 3 * N * N) << "something must be seen";
  }
}

// ---- Per-face counts ----

struct Counts {
  std::vector<float> rgb;  // the square's pixels
  std::vector<int> counters;
  int white = 0;
  float share = 0;
};

// Per-face counts from the eye, culled, or drawing every face with the
// horizon on the shared rim as the culled drawing does.
Counts viewFactors(Groupe* g, int code, const std::vector<float>& eye, bool up, bool cull) {
  Projection p = view(code, eye, up);
  bqInitSpherProjection(&p);
  Counts c;
  if (!cull) bqShareHorizonRim(true);
  c.share = glFacesViewFactors(g, &p, true, cull);
  bqShareHorizonRim(false);
  EXPECT_NE(c.share, kViewFactorsFailed);
  c.rgb.assign(bqfloatZone, bqfloatZone + 3 * N * N);
  for (int i = 0; i < N * N; ++i) c.white += c.rgb[3 * i] >= 1.0f;
  for (int i = 0; i < g->nbContours; ++i) c.counters.push_back(g->contours[i].counter);
  return c;
}

// The faces that the culled counts draw, from the eye.
std::vector<bool> unhidden(Groupe* g, int code, const std::vector<float>& eye, bool up) {
  Projection p = view(code, eye, up);
  bqInitSpherProjection(&p);
  EXPECT_EQ(glBeginComputingSquare(ComputingRay, 1, 1, 1), N);
  bqShareHorizonRim(true);
  const unsigned char* marks = glCoverUnhiddenFaces(g);
  bqShareHorizonRim(false);
  std::vector<bool> v;
  EXPECT_NE(marks, nullptr);
  for (int i = 0; marks && i < g->nbContours; ++i) v.push_back(marks[i] != 0);
  return v;
}

int countOf(const std::vector<bool>& v) { return int(std::count(v.begin(), v.end(), true)); }

// On the ground, a long wall 10 units in front of the eye with a window in
// its plane and a board just before it; between the eye and the wall, a
// canopy above the eye and a step below it, both within what the wall
// covers; behind the wall, a lower box.
enum { kWall, kWindow, kBoard, kCanopy, kStep };
Scene frontAndBehind() {
  Scene s = newScene(16);
  addFace(*s, {-40, 10, 0, 40, 10, 0, 40, 10, 12, -40, 10, 12});
  addFace(*s, {-2, 10, 3, 2, 10, 3, 2, 10, 5, -2, 10, 5});
  addFace(*s, {4, 9.9f, 3, 6, 9.9f, 3, 6, 9.9f, 5, 4, 9.9f, 5});
  addRoof(*s, -2, 8, 2, 9.5f, 3);
  addRoof(*s, -2, 8, 2, 9.5f, 1);
  addBlockBuilding(*s, -5, 20, 5, 30, 8);
  addRoof(*s, -100, -100, 100, 100, 0);
  return s;
}

Scene justUnderAWall();

TEST_F(CoverCullingTest, CulledCountsMatchDrawingEveryFace) {
  struct Case {
    const char* name;
    std::function<Scene()> scene;
    std::vector<std::vector<float>> eyes;
  } cases[] = {
      {"faces before and behind a wall", [] { return withTree(frontAndBehind()); },
       {{0, 0, 1.6f}, {5, 2, 1.6f}, {-30, -5, 1.6f}, {0, 15, 1.6f}, {0, 0, 8}}},
      {"wall, lower box behind, far tower", [] { return withTree(wallBoxTower()); },
       {{0, 0, 1.6f}, {30, -20, 1.6f}, {0, 15, 1.6f}}},
      {"walls just under a wall", [] { return withTree(justUnderAWall()); },
       {{0, 0, 0.01f}, {0.3f, 0, 0.01f}, {-2, 1, 0.01f}, {0, 0, 1.6f}}},
      {"blocks", [] { return withTree(blocks()); },
       {{36, 36, 1.6f}, {36, 100, 1.6f}, {160, 36, 1.6f}, {15, 15, 1.6f}, {-50, 150, 1.6f}, {200, 200, 25},
        {120, 77, 5}}},
      {"many blocks", [] { return withTree(blocks(30)); },
       {{36, 36, 1.6f}, {630, 624, 1.6f}, {36, 1200, 1.6f}, {624, 1300, 3}, {640, 640, 30}}},
  };
  const int codes[] = {kProjIsoaire, kProjStereographic, kProjEquidistant};
  int culledSomewhere = 0;
  for (const Case& c : cases) {
    Scene s = c.scene();
    for (const auto& e : c.eyes)
      for (int code : codes)
        for (bool up : {true, false}) {
          SCOPED_TRACE(testing::Message() << c.name << ", eye " << e[0] << " " << e[1] << " " << e[2]
                                          << ", code " << code << (up ? ", up" : ", down"));
          const Counts all = viewFactors(s.get(), code, e, up, false);
          const Counts culled = viewFactors(s.get(), code, e, up, true);
          EXPECT_LT(all.white, N * N) << "something must be seen";
          EXPECT_EQ(culled.white, all.white);
          EXPECT_EQ(culled.share, all.share);
          EXPECT_TRUE(culled.counters == all.counters) << "a face's count differs";
          EXPECT_TRUE(culled.rgb == all.rgb) << "the culled drawing differs in some pixel";
          culledSomewhere += countOf(unhidden(s.get(), code, e, up)) < s->nbContours;
        }
  }
  EXPECT_GT(culledSomewhere, 0);
}

TEST_F(CoverCullingTest, LookingUpInTheOrthogonalMapCulledCountsMatchDrawingEveryFace) {
  // Every face keeps its own horizon arcs there, whose chords leave rim
  // pixels under a near wall to the far faces behind it: those that own
  // such pixels must be drawn. Without the ground, as in the generated
  // cities, and from just above the walls' feet, as comfort looks up.
  auto withoutGround = [](Scene s) {
    s->delContour(s->nbContours - 1, true);
    return withTree(std::move(s));
  };
  struct Case {
    const char* name;
    std::function<Scene()> scene;
    std::vector<std::vector<float>> eyes;
  } cases[] = {
      {"wall, lower box behind, far tower", [] { return withTree(wallBoxTower()); },
       {{0, 0, 1.6f}, {0, 0, 0.02f}, {30, -20, 1.6f}}},
      {"blocks", [] { return withTree(blocks()); }, {{36, 36, 1.6f}, {36, 100, 0.02f}, {200, 200, 25}}},
      {"blocks, no ground", [&] { return withoutGround(blocks()); },
       {{36, 36, 0.02f}, {36, 100, 0.02f}, {160, 36, 0}, {15, 15, 1.6f}, {-50, 150, 0.02f}}},
      {"many blocks, no ground", [&] { return withoutGround(blocks(30)); },
       {{36, 36, 0.02f}, {630, 624, 0.02f}, {36, 1200, 0.02f}, {624, 1300, 1.6f}, {640, 640, 30}}},
  };
  int culled = 0, faces = 0;
  for (const Case& c : cases) {
    Scene s = c.scene();
    for (const auto& e : c.eyes) {
      SCOPED_TRACE(testing::Message() << c.name << ", eye " << e[0] << " " << e[1] << " " << e[2]);
      Projection p = view(kProjOrthogonal, e, true);
      bqInitSpherProjection(&p);
      glFacesViewFactors(s.get(), &p, true, false);
      const std::vector<float> all(bqfloatZone, bqfloatZone + 3 * N * N);
      std::vector<int> allCounters;
      for (int i = 0; i < s->nbContours; ++i) allCounters.push_back(s->contours[i].counter);
      glFacesViewFactors(s.get(), &p, true, true);
      const std::vector<float> drawn(bqfloatZone, bqfloatZone + 3 * N * N);
      std::vector<int> counters;
      for (int i = 0; i < s->nbContours; ++i) counters.push_back(s->contours[i].counter);
      EXPECT_LT(std::count(all.begin(), all.end(), 1.0f), 3 * N * N) << "something must be seen";
      EXPECT_TRUE(drawn == all) << "the culled drawing differs in some pixel";
      EXPECT_TRUE(counters == allCounters) << "a face's count differs";
      bqInitSpherProjection(&p);
      ASSERT_EQ(glBeginComputingSquare(ComputingRay, 1, 1, 1), N);
      const unsigned char* marks = glCoverUnhiddenFaces(s.get());
      ASSERT_NE(marks, nullptr);
      culled += int(std::count(marks, marks + s->nbContours, 0));
      faces += s->nbContours;
    }
  }
  EXPECT_GT(culled, faces / 3) << "walls hide much of the blocks";
}

double corner(double x, double y, double d) { return std::atan(x * y / (d * std::sqrt(x * x + y * y + d * d))); }

TEST_F(CoverCullingTest, FacesBehindAWallAreLeftOutAndCountNothing) {
  // From the street, the lower box stands wholly behind the wall, looking up
  // and looking down: it is left out and counts no pixel. The window in the
  // wall's plane, the board before it, the canopy and the step, all within
  // what the wall covers, stand in front of it: they are drawn. In the
  // equal-area map the wall counts its solid angle (above the horizon, a
  // rectangle 80 wide, 10.4 high, 10 away, less the window and the board;
  // below it, 1.6 deep, less the step) times 100^2 / 2 pixels, as drawing
  // every face gives it.
  Scene s = withTree(frontAndBehind());
  const std::vector<float> eye = {0, 0, 1.6f};
  auto rect = [](double x0, double x1, double h0, double h1, double d) {
    return corner(x1, h1, d) - corner(x0, h1, d) - corner(x1, h0, d) + corner(x0, h0, d);
  };
  const double above = rect(-40, 40, 0, 10.4, 10) - rect(-2, 2, 1.4, 3.4, 10) - rect(4, 6, 1.4, 3.4, 9.9);
  // The step, 0.6 below the eye, seen as a horizontal rectangle.
  const double below = rect(-40, 40, 0, 1.6, 10) - rect(-2, 2, 8, 9.5, 0.6);
  const struct {
    bool up;
    std::vector<int> shown;  // faces drawn besides the wall and the ground
    double wallPixels;
  } cases[] = {{true, {kWindow, kBoard, kCanopy}, above * 5000}, {false, {kStep}, below * 5000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.up ? "up" : "down");
    const std::vector<bool> drawn = unhidden(s.get(), kProjIsoaire, eye, c.up);
    EXPECT_TRUE(drawn[kWall]);
    for (int f : c.shown) EXPECT_TRUE(drawn[f]) << "face " << f << " stands before the wall";
    for (int f = kStep + 1; f < kStep + 6; ++f) EXPECT_FALSE(drawn[f]) << "the box's face " << f;
    const Counts culled = viewFactors(s.get(), kProjIsoaire, eye, c.up, true);
    const Counts all = viewFactors(s.get(), kProjIsoaire, eye, c.up, false);
    for (int f = kStep + 1; f < kStep + 6; ++f) EXPECT_EQ(culled.counters[f], 0);
    for (int f : c.shown) EXPECT_GT(culled.counters[f], 0) << "face " << f;
    EXPECT_EQ(culled.counters[kWall], all.counters[kWall]);
    EXPECT_NEAR(culled.counters[kWall], c.wallPixels, 0.01 * c.wallPixels);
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
  EXPECT_EQ(glBeginComputingSquare(ComputingRay, 0, 0, 0), N);
  glColor4f(1, 0, 0, 1);
  const int n = bqEllipsePoints(bqPROJSTACK, ComputingRay, ComputingRay, 0, 0, 0, 360);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, bqPROJSTACK);
  glDrawArrays(GL_LINE_LOOP, 0, n);
  glDisableClientState(GL_VERTEX_ARRAY);
  return readFill(glComputeFillCovering(g, nullptr, cull, true));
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

TEST_F(CoverCullingTest, FarSpecksAreLeftOutOnlyWhenTheyReachNoPixelCentre) {
  // Posts and low boards far around the eye, from a fifth of a pixel to a
  // few pixels across in the image, at every azimuth: the culled fill skips
  // projecting those whose sector of the disc holds no pixel centre, and must
  // still fill exactly the pixels of filling every face.
  Scene s = newScene(1200);
  unsigned seed = 5;
  auto rnd = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 1000; ++i) {
    const float a = 6.2831853f * rnd(), d = 150 + 1500 * rnd();
    const float x = d * std::cos(a), y = d * std::sin(a);
    const float w = 0.5f + 12 * rnd() * rnd(), h = 1.7f + 30 * rnd() * rnd();
    const float tx = -std::sin(a) * w, ty = std::cos(a) * w;
    if (i % 2)
      addFace(*s, {x, y, 0, x + tx, y + ty, 0, x + tx, y + ty, h, x, y, h});
    else
      addRoof(*s, x, y, x + w, y + w, h);
  }
  for (int code : {kProjIsoaire, kProjStereographic, kProjEquidistant})
    for (const std::vector<float>& e : {std::vector<float>{0, 0, 1.6f}, {3.3f, -7.1f, 1.6f}, {0.2f, 0.4f, 0.5f}}) {
      SCOPED_TRACE(testing::Message() << "code " << code << ", eye " << e[0] << " " << e[1] << " " << e[2]);
      const Fill all = fill(s.get(), code, e, false);
      const Fill culled = fill(s.get(), code, e, true);
      EXPECT_GT(all.covered, 200);
      EXPECT_TRUE(culled.red == all.red) << "the culled fill differs in some pixel";
    }
}

// A wall with a notch cut down to below the eye: its outline crosses the
// horizon four times, and its joins along the rim make a ring that only the
// tessellator fills.
Scene notchedWall() {
  Scene s = newScene(4);
  addFace(*s, {-10, 8, 0, 10, 8, 0, 10, 8, 9, 3, 8, 9, 3, 8, 1, -3, 8, 1, -3, 8, 9, -10, 8, 9});
  addBlockBuilding(*s, -20, 20, -12, 28, 15);
  return s;
}

TEST_F(CoverCullingTest, FillsMadeOnOtherThreadsDrawTheSamePixels) {
  // Several eyes' fills made at once on the pool's threads, then drawn one by
  // one: each square gets exactly the pixels of filling it directly.
  struct Case {
    const char* name;
    std::function<Scene()> scene;
    std::vector<std::vector<float>> eyes;
  } cases[] = {
      {"blocks", [] { return blocks(); },
       {{36, 36, 1.6f}, {36, 100, 1.6f}, {160, 36, 1.6f}, {15, 15, 1.6f}, {200, 200, 25}, {120, 77, 5}}},
      {"notched wall", notchedWall, {{0, 0, 1.6f}, {1, 0.5f, 1.6f}, {-2, 1, 1.6f}}},
  };
  for (const Case& c : cases)
    for (bool outside : {false, true})
      for (bool up : {true, false}) {
        SCOPED_TRACE(testing::Message() << c.name << (outside ? ", joined outside" : "") << (up ? ", up" : ", down"));
        Scene s = c.scene();
        ASSERT_TRUE(glCoveringReady(s.get()));
        const int count = int(c.eyes.size());
        std::vector<ComputedFills> made(count);
        std::vector<int> projected(count);
        bqComputeInParallel(count, [&](int k) {
          const Projection p = view(kProjIsoaire, c.eyes[k], up);
          bqInitSpherProjection(&p);
          glRecordFills(&made[k], ComputingRay);
          bqJoinHorizonOutside(outside);
          projected[k] = glComputeFillCovering(s.get(), nullptr);
          bqJoinHorizonOutside(false);
          glRecordFills(nullptr, ComputingRay);
        });
        int rings = 0;
        for (int k = 0; k < count; ++k) {
          SCOPED_TRACE(testing::Message() << "eye " << k);
          Projection p = view(kProjIsoaire, c.eyes[k], up);
          bqInitSpherProjection(&p);
          bqJoinHorizonOutside(outside);
          EXPECT_EQ(glBeginComputingSquare(ComputingRay, 0, 0, 0), N);
          glColor4f(1, 0, 0, 1);
          const Fill direct = readFill(glComputeFillCovering(s.get(), nullptr));
          bqJoinHorizonOutside(false);
          EXPECT_EQ(glBeginComputingSquare(ComputingRay, 0, 0, 0), N);
          glColor4f(1, 0, 0, 1);
          glDrawComputedFills(made[k]);
          const Fill drawn = readFill(projected[k]);
          EXPECT_GT(direct.covered, 100);
          EXPECT_EQ(drawn.projected, direct.projected);
          EXPECT_TRUE(drawn.red == direct.red) << "the fill made on a thread differs in some pixel";
          rings += made[k].tessellated;
        }
        if (std::string(c.name) == "notched wall" && up) {
          EXPECT_GT(rings, 0) << "no ring went to the tessellator";
        }
      }
}

// Recorded fills of a culled walk, with a mask of the pixels counted kept
// as it goes or without one.
struct Recorded {
  ComputedFills fills;
  CoverageMask mask;
};
void record(Groupe* g, const Projection& p, bool outside, const int* spans, bool withMask, Recorded& r) {
  bqInitSpherProjection(&p);
  r.fills.clear();
  glRecordFills(&r.fills, ComputingRay);
  r.mask.start(&r.fills, ComputingRay, spans);
  bqJoinHorizonOutside(outside);
  glComputeFillCovering(g, nullptr, true, false, nullptr, withMask ? &r.mask : nullptr);
  bqJoinHorizonOutside(false);
  glRecordFills(nullptr, ComputingRay);
  r.mask.catchUp();
}

TEST_F(CoverCullingTest, FacesOnCoveredPixelsAreLeftOutWithTheSamePixels) {
  // Faces whose images could only fall on pixels already covered are left
  // out unprojected: the pixels counted are those GL fills of every face,
  // joined outside the rim and counted inside it (sky opening) or joined
  // along it and counted all over the square.
  struct Case {
    const char* name;
    std::function<Scene()> scene;
    std::vector<std::vector<float>> eyes;
    bool fewer;      // the far faces are left out
    bool towerSeen;  // the tower shows (through the gap)
  } cases[] = {
      {"towers behind gabled walls", [] { return gables(false, true); }, {{0, 0, 1.6f}, {0.5f, -0.3f, 1.6f}}, true, false},
      {"towers seen through gaps", [] { return gables(true, true); }, {{0, 0, 1.6f}, {0.3f, -0.2f, 1.6f}}, false, true},
      {"many blocks", [] { return blocks(30); },
       {{36, 36, 1.6f}, {630, 624, 1.6f}, {36, 1200, 1.6f}, {624, 1300, 3}, {640, 640, 30}}, true, false},
  };
  // Joined outside and counted inside the rim; joined along it and counted
  // all over the square, or within the horizon's circle (beyond it, GL
  // must cover nothing).
  enum Count { kInsideRim, kAll, kDisc };
  const std::vector<int> disc = discSpans(ComputingRay, ComputingRay + kImageBeyondHorizon);
  for (const Case& c : cases)
    for (int code : {kProjIsoaire, kProjStereographic})
      for (Count count : {kInsideRim, kAll, kDisc}) {
        const bool outside = count == kInsideRim;
        Scene s = c.scene();
        ASSERT_TRUE(glCoveringReady(s.get()));
        Projection rimView = view(code, {0, 0, 0}, true);
        bqInitSpherProjection(&rimView);
        const int* rim = glInsideRimSpans(ComputingRay);
        ASSERT_NE(rim, nullptr);
        const std::vector<int> spans(rim, rim + 2 * N);
        const int* counted = count == kInsideRim ? spans.data() : count == kDisc ? disc.data() : nullptr;
        int fewerPoints = 0;
        for (const auto& e : c.eyes) {
          SCOPED_TRACE(testing::Message() << c.name << ", code " << code << ", count " << count
                                          << ", eye " << e[0] << " " << e[1] << " " << e[2]);
          bqJoinHorizonOutside(outside);
          const Fill all = fill(s.get(), code, e, false);
          bqJoinHorizonOutside(false);
          Recorded masked, plain;
          record(s.get(), view(code, e, true), outside, counted, true, masked);
          record(s.get(), view(code, e, true), outside, counted, false, plain);
          int differ = 0, covered = 0;
          for (int r = 0; r < N; ++r)
            for (int col = 0; col < N; ++col) {
              const bool gl = all.red[r * N + col] > 0.5f;
              if (counted && (col < counted[2 * r] || col >= counted[2 * r + 1])) {
                differ += count == kDisc && gl;
                continue;
              }
              differ += gl != (masked.mask.pixels()[r * N + col] == 255);
              differ += gl != (plain.mask.pixels()[r * N + col] == 255);
              covered += gl;
            }
          EXPECT_EQ(differ, 0) << "pixels counted differ from filling every face";
          EXPECT_GT(covered, 1000);
          EXPECT_LE(masked.fills.xy.size(), plain.fills.xy.size());
          fewerPoints += masked.fills.xy.size() < plain.fills.xy.size();
          if (c.towerSeen) {
            Scene walls = gables(true, false);
            bqJoinHorizonOutside(outside);
            EXPECT_LT(fill(walls.get(), code, e, false).covered, all.covered) << "the tower must show";
            bqJoinHorizonOutside(false);
          }
        }
        if (c.fewer) {
          EXPECT_GT(fewerPoints, 0) << c.name << ": faces on covered pixels must be left out";
        }
      }
}

TEST_F(CoverCullingTest, AlongLongStreetsFacesOnCoveredPixelsAreLeftOutWithTheSamePixels) {
  // Blocks along long streets, no ground face, looking straight down and
  // up from the streets as visibility does, the pixels counted within the
  // horizon's circle: looking down, the walls' feet show in bands along the
  // rim, those of far walls under a pixel wide. Walls and cells whose
  // narrow sectors fall on covered pixels are left out unprojected, though
  // the boxes of those sectors hold rim pixels that only faces farther out
  // may cover: the pixels counted are those GL fills of every face.
  const struct {
    const char* name;
    int across, along;
    std::vector<std::vector<float>> eyes;
  } cases[] = {
      {"a long strip", 3, 40, {{36, 63, 1.6f}, {36, 900, 1.6f}, {78, 1500, 1.6f}, {120, 400, 2.5f}}},
      {"a square of blocks", 14, 14, {{36, 36, 1.6f}, {330, 290, 1.6f}, {540, 36, 1.6f}}},
  };
  const std::vector<int> disc = discSpans(ComputingRay, ComputingRay + kImageBeyondHorizon);
  size_t maskedDown = 0, plainDown = 0;
  for (const auto& c : cases) {
    Scene s = newScene(5 * c.across * c.along);
    unsigned seed = 7;
    auto rnd = [&seed]() {
      seed = seed * 1664525u + 1013904223u;
      return (seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < c.across; ++i)
      for (int j = 0; j < c.along; ++j) {
        const float x0 = i * 42.0f, y0 = j * 42.0f;
        addBlockBuilding(*s, x0, y0, x0 + 30 - 6 * rnd(), y0 + 30 - 6 * rnd(), 6 + 34 * rnd());
      }
    ASSERT_TRUE(glCoveringReady(s.get()));
    for (int code : {kProjIsoaire, kProjStereographic, kProjEquidistant})
      for (bool up : {false, true}) {
        for (const auto& e : c.eyes) {
          SCOPED_TRACE(testing::Message() << c.name << ", code " << code << (up ? ", up" : ", down") << ", eye "
                                          << e[0] << " " << e[1] << " " << e[2]);
          const Fill all = fill(s.get(), code, e, false, nullptr, up);
          Recorded masked, plain;
          record(s.get(), view(code, e, up), false, disc.data(), true, masked);
          record(s.get(), view(code, e, up), false, disc.data(), false, plain);
          int differ = 0, covered = 0;
          for (int r = 0; r < N; ++r)
            for (int col = 0; col < N; ++col) {
              const bool gl = all.red[r * N + col] > 0.5f;
              if (col < disc[2 * r] || col >= disc[2 * r + 1]) {
                differ += gl;
                continue;
              }
              differ += gl != (masked.mask.pixels()[r * N + col] == 255);
              covered += gl;
            }
          EXPECT_EQ(differ, 0) << "pixels counted differ from filling every face";
          EXPECT_GT(covered, 500);
          EXPECT_LE(masked.fills.xy.size(), plain.fills.xy.size());
          if (!up) {
            maskedDown += masked.fills.xy.size();
            plainDown += plain.fills.xy.size();
          }
        }
      }
  }
  // Looking down, most far walls stand in the bands nearer ones covered:
  // the masked walks record well under three fifths of the points of walks
  // that keep no mask (the sectors' boxes alone leave out fewer, as the
  // boxes of far walls' sectors hold rim pixels farther walls cover).
  EXPECT_LT(maskedDown * 7, plainDown * 4);
}

namespace {

// ---- Per-face counts looking aside ----

// A view from the eye looking horizontally towards the azimuth (degrees), in
// the orthogonal map, as the long-wave views of comfort look.
Projection asideView(const std::vector<float>& eye, double azimuth) {
  Projection p = upView(kProjOrthogonal, ComputingRay, eye[0], eye[1], eye[2]);
  const double a = azimuth * 3.14159265358979 / 180;
  p.target[0] = eye[0] + float(std::cos(a));
  p.target[1] = eye[1] + float(std::sin(a));
  p.target[2] = eye[2];
  return p;
}

Counts asideCounts(Groupe* g, const std::vector<float>& eye, double azimuth, bool cull) {
  Projection p = asideView(eye, azimuth);
  bqInitSpherProjection(&p);
  Counts c;
  c.share = glFacesViewFactors(g, &p, true, cull);
  EXPECT_NE(c.share, kViewFactorsFailed);
  c.rgb.assign(bqfloatZone, bqfloatZone + 3 * N * N);
  for (int i = 0; i < N * N; ++i) c.white += c.rgb[3 * i] >= 1.0f;
  for (int i = 0; i < g->nbContours; ++i) c.counters.push_back(g->contours[i].counter);
  return c;
}

std::vector<bool> unhiddenAside(Groupe* g, const std::vector<float>& eye, double azimuth) {
  Projection p = asideView(eye, azimuth);
  bqInitSpherProjection(&p);
  EXPECT_TRUE(glCoverLooksAside());
  EXPECT_EQ(glBeginComputingSquare(ComputingRay, 1, 1, 1), N);
  const unsigned char* marks = glCoverUnhiddenFaces(g);
  std::vector<bool> v;
  EXPECT_NE(marks, nullptr);
  for (int i = 0; marks && i < g->nbContours; ++i) v.push_back(marks[i] != 0);
  return v;
}

}  // namespace

TEST_F(CoverCullingTest, CountsLookingAsideMatchDrawingEveryFace) {
  // Comfort's long-wave views look along the ground in the orthogonal map:
  // eyes on the ground itself (the walls' feet at the eye's height), just
  // over it and higher, towards the four axes and between them. Leaving out
  // the faces that one nearer wall hides must change no pixel and no count.
  struct Case {
    const char* name;
    std::function<Scene()> scene;
    std::vector<std::vector<float>> eyes;
  } cases[] = {
      {"faces before and behind a wall", [] { return withTree(frontAndBehind()); },
       {{0, 0, 1.6f}, {5, 2, 1.6f}, {-30, -5, 1.6f}, {0, 15, 1.6f}, {0, 0, 8}}},
      {"wall, lower box behind, far tower", [] { return withTree(wallBoxTower()); },
       {{0, 0, 1.6f}, {0, 0, 0}, {30, -20, 1.6f}, {0, 15, 1.6f}}},
      {"walls just under a wall", [] { return withTree(justUnderAWall()); },
       {{0, 0, 0.01f}, {0.3f, 0, 0}, {-2, 1, 0.01f}, {0, 0, 1.6f}}},
      {"blocks and the ground", [] { return withTree(blocks()); },
       {{36, 36, 1.6f}, {36, 100, 0.02f}, {160, 36, 1.6f}, {15, 15, 1.6f}, {200, 200, 25}, {120, 77, 5}}},
      {"street blocks", [] { return withTree(blockCity(16, 4242)); },
       {{36, 36, 0}, {330, 300, 0}, {36, 120, 0}, {162, 5, 0}, {120, 77, 1.6f}, {-50, 150, 0}}},
  };
  const double azimuths[] = {0, 90, 180, 270, 33};
  int culledSomewhere = 0, seen = 0, views = 0;
  for (const Case& c : cases) {
    Scene s = c.scene();
    for (const auto& e : c.eyes)
      for (double a : azimuths) {
        SCOPED_TRACE(testing::Message() << c.name << ", eye " << e[0] << " " << e[1] << " " << e[2]
                                        << ", azimuth " << a);
        const Counts all = asideCounts(s.get(), e, a, false);
        const Counts culled = asideCounts(s.get(), e, a, true);
        // Some eyes look away from every face.
        seen += all.white < N * N;
        EXPECT_EQ(culled.white, all.white);
        EXPECT_EQ(culled.share, all.share);
        EXPECT_TRUE(culled.counters == all.counters) << "a face's count differs";
        EXPECT_TRUE(culled.rgb == all.rgb) << "the culled drawing differs in some pixel";
        culledSomewhere += countOf(unhiddenAside(s.get(), e, a)) < s->nbContours;
        ++views;
      }
  }
  EXPECT_GT(seen, views - 10);
  EXPECT_GT(culledSomewhere, 20);
}

TEST_F(CoverCullingTest, LookingAsideOneWallHidesTheBoxBehindIt) {
  // From the street, looking at the wall (towards +y), the lower box behind
  // it is left out and counts nothing; the window in the wall's plane, the
  // board before it and the canopy and step before it are drawn. Looking
  // away from the wall or along it, the box lies outside the middle of the
  // image where faces may be left out: every face is kept.
  Scene s = withTree(frontAndBehind());
  const std::vector<float> eye = {0, 0, 1.6f};
  const std::vector<bool> facing = unhiddenAside(s.get(), eye, 90);
  EXPECT_TRUE(facing[kWall]);
  for (int f : {kWindow, kBoard, kCanopy, kStep}) EXPECT_TRUE(facing[f]) << "face " << f << " stands before the wall";
  for (int f = kStep + 1; f < kStep + 6; ++f) EXPECT_FALSE(facing[f]) << "the box's face " << f;
  const Counts culled = asideCounts(s.get(), eye, 90, true);
  for (int f = kStep + 1; f < kStep + 6; ++f) EXPECT_EQ(culled.counters[f], 0);
  EXPECT_GT(culled.counters[kWall], 1000);
  for (double a : {270.0, 0.0}) {
    SCOPED_TRACE(a);
    const std::vector<bool> other = unhiddenAside(s.get(), eye, a);
    EXPECT_EQ(countOf(other), s->nbContours);
  }
}

namespace {

// A wall across the azimuth (degrees, a multiple of 90) 10 units from the
// origin, 80 long and 12 high, and a box of 10 x 10 x 8 behind it, centred
// on the same azimuth: towards 180 the box's azimuths straddle the turn
// from pi to -pi.
Scene wallAndBoxTowards(int azimuth) {
  const int c[4] = {1, 0, -1, 0}, s[4] = {0, 1, 0, -1};
  const int q = azimuth / 90;
  auto x = [&](float u, float v) { return c[q] * u - s[q] * v; };
  auto y = [&](float u, float v) { return s[q] * u + c[q] * v; };
  Scene g = newScene(6);
  addFace(*g, {x(10, -40), y(10, -40), 0, x(10, 40), y(10, 40), 0, x(10, 40), y(10, 40), 12, x(10, -40),
               y(10, -40), 12});
  addBlockBuilding(*g, std::min(x(20, -5), x(30, 5)), std::min(y(20, -5), y(30, 5)), std::max(x(20, -5), x(30, 5)),
         std::max(y(20, -5), y(30, 5)), 8);
  return g;
}

}  // namespace

TEST_F(CoverCullingTest, LookingAsideTheBoxBehindAWallIsLeftOutTowardsEveryAxis) {
  // The box's bounding corners, on either side of the view's axis, bound
  // its azimuths whichever way the eye looks, across the turn from pi to
  // -pi too: the box is left out, and the counts are those of drawing every
  // face, from eyes at the walls' feet and above them.
  const std::vector<float> eyes[] = {{0, 0, 1.6f}, {0, 0, 0}, {0, 2, 3}};
  for (int a : {0, 90, 180, 270})
    for (const auto& e : eyes) {
      SCOPED_TRACE(testing::Message() << "azimuth " << a << ", eye " << e[0] << " " << e[1] << " " << e[2]);
      Scene s = withTree(wallAndBoxTowards(a));
      const std::vector<bool> kept = unhiddenAside(s.get(), e, a);
      ASSERT_EQ(kept.size(), 6u);
      EXPECT_TRUE(kept[0]) << "the wall";
      for (int f = 1; f < 6; ++f) EXPECT_FALSE(kept[f]) << "the box's face " << f;
      const Counts all = asideCounts(s.get(), e, a, false);
      const Counts culled = asideCounts(s.get(), e, a, true);
      EXPECT_GT(all.counters[0], 1000);
      EXPECT_TRUE(culled.counters == all.counters) << "a face's count differs";
      EXPECT_TRUE(culled.rgb == all.rgb) << "the culled drawing differs in some pixel";
      // Looking along the wall, the box stands at the image's rim, where
      // every face is kept.
      EXPECT_EQ(countOf(unhiddenAside(s.get(), e, (a + 90) % 360)), 6);
    }
}

namespace {

// The coverage looking aside in the orthogonal map, as the diffuse masks of
// a wall see it: the horizon line, then the faces, culled or each filled as
// glComputeFillContour fills it.
Fill fillAside(Groupe* g, const std::vector<float>& eye, double azimuth, bool cull) {
  Projection p = asideView(eye, azimuth);
  bqInitSpherProjection(&p);
  EXPECT_EQ(glBeginComputingSquare(ComputingRay, 0, 0, 0), N);
  glColor4f(1, 0, 0, 1);
  const int n = bqEllipsePoints(bqPROJSTACK, ComputingRay, ComputingRay, 0, 0, 0, 360);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, bqPROJSTACK);
  glDrawArrays(GL_LINE_LOOP, 0, n);
  glDisableClientState(GL_VERTEX_ARRAY);
  if (cull) return readFill(glComputeFillCovering(g, nullptr, true, true));
  for (int i = 0; i < g->nbContours; ++i) glComputeFillContour(&g->contours[i]);
  return readFill(g->nbContours);
}

}  // namespace

TEST_F(CoverCullingTest, CoverageLookingAsideMatchesFillingEveryFace) {
  // A wall's diffuse mask looks along the ground in the orthogonal map: the
  // faces that one nearer wall hides are left out, and not a pixel changes.
  // Eyes on the ground (the walls' feet at the eye's height), just over it
  // and higher.
  struct Case {
    const char* name;
    std::function<Scene()> scene;
    std::vector<std::vector<float>> eyes;
  } cases[] = {
      {"wall, lower box behind, far tower", wallBoxTower, {{0, 0, 0}, {30, -20, 1.6f}, {0, 15, 0.01f}}},
      {"walls just under a wall", justUnderAWall, {{0, 0, 0.01f}, {0.3f, 0, 0}, {-2, 1, 0.01f}}},
      {"street blocks", [] { return blockCity(16, 4242); },
       {{36, 36, 0}, {330, 300, 0}, {36, 120, 0.02f}, {162, 5, 0}, {120, 77, 1.6f}, {-50, 150, 0}}},
  };
  int fewer = 0;
  for (const Case& c : cases) {
    Scene s = c.scene();
    for (const auto& e : c.eyes)
      for (double a : {0.0, 90.0, 180.0, 270.0, 33.0}) {
        SCOPED_TRACE(testing::Message() << c.name << ", eye " << e[0] << " " << e[1] << " " << e[2]
                                        << ", azimuth " << a);
        const Fill all = fillAside(s.get(), e, a, false);
        const Fill culled = fillAside(s.get(), e, a, true);
        EXPECT_EQ(culled.covered, all.covered);
        EXPECT_TRUE(culled.red == all.red) << "the culled fill differs in some pixel";
        fewer += culled.projected < all.projected * 3 / 4;
      }
  }
  EXPECT_GE(fewer, 5) << "looking at the street's walls must leave out many faces";
}

namespace {

// Two walls across the view towards +y, and a box of 10 x 10 x 6 behind
// both whose azimuths straddle where the nearer wall ends: the nearer wall
// (y = 10, 12 high) from x = -20 to `nearEnd`, the farther one (y = 14, 14
// high) from `farStart` to x = 10 (their middles nearer the eye than the
// box's, so that the walk meets them first).
Scene twoWallsAndBox(float nearEnd, float farStart, float farY = 14) {
  Scene g = newScene(7);
  addFace(*g, {-20, 10, 0, nearEnd, 10, 0, nearEnd, 10, 12, -20, 10, 12});
  addFace(*g, {farStart, farY, 0, 10, farY, 0, 10, farY, 14, farStart, farY, 14});
  addBlockBuilding(*g, 2, 25, 12, 35, 6);
  return g;
}

}  // namespace

TEST_F(CoverCullingTest, LookingAsideABoxBehindTwoOverlappingWallsIsLeftOut) {
  // Where one wall ends, a farther one seen past its end goes on behind it:
  // the seam between their images lies well inside the farther wall's, and
  // the box behind both is left out. Where the walls only meet (one plane,
  // a shared edge) or leave a gap, nothing covers the seam's pixels twice
  // over and the box is kept. Either way the counts and pixels are those of
  // drawing every face.
  struct Case {
    const char* name;
    float nearEnd, farStart, farY;
    bool boxLeftOut;
  } cases[] = {
      {"overlapping by three units", 2, -1, 14, true},
      {"overlapping by half a unit", 2, 1.5f, 14, false},
      {"meeting at an edge in one plane", 2, 2, 10, false},
      {"a gap between them", 2, 3, 14, false},
  };
  // The cases one after the other from the same eye: the same walls' indices
  // stand for other walls from case to case.
  const std::vector<float> eyes[] = {{0, 0, 1.6f}, {0, 0, 0}};
  for (const auto& e : eyes)
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", eye height " << e[2]);
      Scene s = withTree(twoWallsAndBox(c.nearEnd, c.farStart, c.farY));
      const std::vector<bool> kept = unhiddenAside(s.get(), e, 90);
      ASSERT_EQ(kept.size(), 7u);
      EXPECT_TRUE(kept[0] && kept[1]) << "the walls";
      // The box's wall facing the eye.
      EXPECT_EQ(kept[2], !c.boxLeftOut);
      const Counts all = asideCounts(s.get(), e, 90, false);
      const Counts culled = asideCounts(s.get(), e, 90, true);
      EXPECT_GT(all.counters[0], 1000);
      EXPECT_GT(all.counters[1], 100);
      EXPECT_TRUE(culled.counters == all.counters) << "a face's count differs";
      EXPECT_TRUE(culled.rgb == all.rgb) << "the culled drawing differs in some pixel";
      const Fill allFill = fillAside(s.get(), e, 90, false);
      const Fill culledFill = fillAside(s.get(), e, 90, true);
      EXPECT_TRUE(culledFill.red == allFill.red) << "the culled fill differs in some pixel";
      if (c.boxLeftOut) {
        EXPECT_EQ(culledFill.projected, 2);
      }
    }
}

namespace {

// The pixels of the horizon line alone, as fillAside draws it.
std::vector<bool> horizonLineAside(const std::vector<float>& eye, double azimuth) {
  Scene none = newScene(1);
  const Fill line = fillAside(none.get(), eye, azimuth, false);
  std::vector<bool> on(line.red.size());
  for (size_t i = 0; i < on.size(); ++i) on[i] = line.red[i] > 0.5f;
  return on;
}

// Recorded fills of a culled walk looking aside under the horizon line, with
// a mask of the pixels counted kept as it goes or without one.
void recordAside(Groupe* g, const std::vector<float>& eye, double azimuth, const int* spans, bool withMask,
                 Recorded& r) {
  Projection p = asideView(eye, azimuth);
  bqInitSpherProjection(&p);
  r.fills.clear();
  glRecordFills(&r.fills, ComputingRay);
  r.mask.start(&r.fills, ComputingRay, spans);
  glComputeFillCovering(g, nullptr, true, true, nullptr, withMask ? &r.mask : nullptr);
  glRecordFills(nullptr, ComputingRay);
  r.mask.catchUp();
}

}  // namespace

TEST_F(CoverCullingTest, LookingAsideFacesOnCoveredPixelsAreLeftOutWithTheSamePixels) {
  // A wall's diffuse mask looking along the ground keeps the pixels it
  // counts covered as the faces are filled, nearest first: a face (or a cell
  // of faces) whose image box holds only covered pixels is left out, even
  // behind the seam of two walls, which the skyline never hides. The mask
  // and the horizon line together must cover exactly the pixels GL fills
  // drawing every face, counted all over the square or within the circle.
  struct Case {
    const char* name;
    std::function<Scene()> scene;
    std::vector<std::vector<float>> eyes;
    std::vector<double> azimuths;
    bool fewer;  // some faces are left out that the skyline keeps
    std::function<Scene()> without;  // the scene less what must show, or none
  } cases[] = {
      {"a box behind two walls meeting at an edge", [] { return twoWallsAndBox(2, 2, 10); },
       {{0, 0, 1.6f}, {0, 0, 0}}, {90}, true, nullptr},
      {"a box seen through the gap between two walls", [] { return twoWallsAndBox(2, 3, 14); },
       {{0, 0, 1.6f}, {0, 0, 0}}, {90}, false, [] {
         Scene walls = newScene(2);
         addFace(*walls, {-20, 10, 0, 2, 10, 0, 2, 10, 12, -20, 10, 12});
         addFace(*walls, {3, 14, 0, 10, 14, 0, 10, 14, 14, 3, 14, 14});
         return walls;
       }},
      {"street blocks", [] { return blockCity(16, 4242); },
       {{36, 36, 0}, {330, 300, 0}, {36, 120, 0.02f}, {120, 77, 1.6f}, {162, 5, 0}},
       {0, 90, 180, 270, 33}, true, nullptr},
  };
  const std::vector<int> disc = discSpans(ComputingRay, ComputingRay + 0.5);
  for (const Case& c : cases)
    for (const int* counted : {static_cast<const int*>(nullptr), disc.data()}) {
      Scene s = c.scene();
      int fewerViews = 0;
      for (const auto& e : c.eyes)
        for (double a : c.azimuths) {
          SCOPED_TRACE(testing::Message() << c.name << (counted ? ", within the circle" : ", all over") << ", eye "
                                          << e[0] << " " << e[1] << " " << e[2] << ", azimuth " << a);
          const Fill all = fillAside(s.get(), e, a, false);
          const std::vector<bool> line = horizonLineAside(e, a);
          Recorded masked, plain;
          recordAside(s.get(), e, a, counted, true, masked);
          recordAside(s.get(), e, a, counted, false, plain);
          int differ = 0, faces = 0;
          for (int r = 0; r < N; ++r)
            for (int col = 0; col < N; ++col) {
              const size_t i = size_t(r) * N + col;
              if (counted && (col < counted[2 * r] || col >= counted[2 * r + 1])) continue;
              const bool gl = all.red[i] > 0.5f;
              differ += gl != (line[i] || masked.mask.pixels()[i] == 255);
              differ += gl != (line[i] || plain.mask.pixels()[i] == 255);
              faces += gl && !line[i];
            }
          EXPECT_EQ(differ, 0) << "pixels counted differ from filling every face";
          EXPECT_GT(faces, 0);
          EXPECT_LE(masked.fills.xy.size(), plain.fills.xy.size());
          fewerViews += masked.fills.xy.size() < plain.fills.xy.size();
          if (c.without) {
            Scene less = c.without();
            EXPECT_LT(fillAside(less.get(), e, a, false).covered, all.covered) << "the box must show";
          }
        }
      if (c.fewer) {
        EXPECT_GT(fewerViews, 0) << c.name << ": faces on covered pixels must be left out";
      }
    }
}

namespace {

// How many faces have a point no farther than `depth` behind the eye, along
// the axis of a view towards the azimuth (degrees).
int facesNotFarBehind(Groupe* g, const std::vector<float>& eye, double azimuth, double depth) {
  const double a = azimuth * 3.14159265358979 / 180, ax = std::cos(a), ay = std::sin(a);
  int n = 0;
  for (int i = 0; i < g->nbContours; ++i) {
    const Contour& f = g->contours[i];
    double most = -1e300;
    for (int k = 0; k < f.count; ++k)
      most = std::max(most, (f.points[3 * k] - eye[0]) * ax + (f.points[3 * k + 1] - eye[1]) * ay);
    n += most >= -depth;
  }
  return n;
}

}  // namespace

TEST_F(CoverCullingTest, LookingAsideTheCellsBehindTheEyeAreNotVisited) {
  // Half the street blocks stand behind an eye that looks along the street:
  // their faces fill nothing, and the cells that hold only such faces (a
  // cell is some fifty units across here, its faces thirty at most) are
  // passed by whole. From outside
  // the blocks looking away, no face is visited at all. The fill and the
  // per-face marks stay those of every face.
  Scene s = withTree(blockCity(16, 4242));
  struct Case {
    std::vector<float> eye;
    double azimuth;
  } cases[] = {{{-50, 150, 0}, 180}, {{-50, 150, 1.6f}, 135}, {{330, 300, 0}, 0},  {{330, 300, 0}, 90},
               {{330, 300, 1.6f}, 225}, {{36, 120, 0.02f}, 270}, {{162, 5, 0}, 33}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "eye " << c.eye[0] << " " << c.eye[1] << " " << c.eye[2] << ", azimuth "
                                    << c.azimuth);
    const Fill all = fillAside(s.get(), c.eye, c.azimuth, false);
    const Fill culled = fillAside(s.get(), c.eye, c.azimuth, true);
    EXPECT_TRUE(culled.red == all.red) << "the culled fill differs in some pixel";
    const int nearOrBefore = facesNotFarBehind(s.get(), c.eye, c.azimuth, 120);
    EXPECT_LE(culled.projected, nearOrBefore);
    const std::vector<bool> marked = unhiddenAside(s.get(), c.eye, c.azimuth);
    EXPECT_LE(countOf(marked), nearOrBefore);
    if (c.eye[0] < 0 && c.azimuth == 180) {
      EXPECT_EQ(culled.projected, 0);
      EXPECT_EQ(countOf(marked), 0);
    }
  }
  // Looking across the middle of the blocks, well under all of them.
  EXPECT_LT(facesNotFarBehind(s.get(), {330, 300, 0}, 0, 120), s->nbContours * 3 / 4);
}

TEST_F(CoverCullingTest, EyesAtTheWallsFeetLeaveOutWhatTheyHide) {
  // Looking straight up from the ground itself, as the direct masks of a
  // wall's foot do, the walls around stand from the horizon up: they hide
  // what lies behind them, and the fill is still that of every face.
  Scene s = blockCity(16, 4242);
  const std::vector<std::vector<float>> eyes = {{36, 36, 0}, {330, 300, 0}, {162, 5, 0}, {36, 120, 0}};
  for (int code : {kProjIsoaire, kProjStereographic, kProjEquidistant})
    for (const auto& e : eyes) {
      SCOPED_TRACE(testing::Message() << "code " << code << ", eye " << e[0] << " " << e[1]);
      const Fill all = fill(s.get(), code, e, false);
      const Fill culled = fill(s.get(), code, e, true);
      EXPECT_GT(all.covered, 100);
      EXPECT_TRUE(culled.red == all.red) << "the culled fill differs in some pixel";
      EXPECT_LT(culled.projected, all.projected / 2);
    }
  for (const auto& e : eyes) {
    SCOPED_TRACE(testing::Message() << "under the horizon line, eye " << e[0] << " " << e[1]);
    const Fill all = fillUnderHorizonLine(s.get(), e, false);
    const Fill culled = fillUnderHorizonLine(s.get(), e, true);
    EXPECT_TRUE(culled.red == all.red) << "the culled fill differs in some pixel";
    EXPECT_LT(culled.projected, all.projected / 2);
  }
}

namespace {

TEST_F(CoverCullingTest, OrthogonalImageBoxesHoldTheImagesOfTheirPoints) {
  // In the orthogonal map, looking any way, a world box's image box holds
  // the image of every point of the box in front of the eye, projected as
  // the drawing projects it; and a far small box's image box stays small,
  // so that it can be found on covered pixels.
  struct Case {
    const char* name;
    float eye[3], direction[3], box[6];
    double widest;  // pixels the image box may span at most, either way
  } cases[] = {
      {"a far block ahead", {0, 0, 1.6f}, {1, 0, 0}, {300, -5, 0, 310, 5, 20}, 8},
      {"a far block up", {0, 0, 1.6f}, {0, 0, 1}, {300, -5, 0, 310, 5, 200}, 60},
      {"a wall beside the eye", {0, 0, 1.6f}, {0, -1, 0}, {-40, -3, 0, 40, -3, 12}, 201},
      {"a city-wide ground", {50, 50, 1.6f}, {0, 0, -1}, {-1000, -1000, 0, 1000, 1000, 0}, 201},
      {"a block across the horizon, aslant", {500, 400, 30}, {-0.6f, 0.8f, 0}, {480, 390, 0, 490, 420, 60}, 201},
      {"a speck far off, looking down", {500, 400, 30}, {0, 0, -1}, {900, 700, 0, 901, 701, 1}, 3},
  };
  unsigned seed = 5;
  auto rnd = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0f;
  };
  // A culling walk looking up from elsewhere comes first: its sectors bound
  // nothing of the orthogonal views after it.
  Scene city = withTree(blocks(3));
  Projection up = view(kProjIsoaire, {60, 60, 1.6f}, true);
  bqInitSpherProjection(&up);
  ASSERT_NE(glCoverUnhiddenFaces(city.get()), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Projection p = upView(kProjOrthogonal, ComputingRay, c.eye[0], c.eye[1], c.eye[2]);
    for (int i = 0; i < 3; ++i) p.target[i] = c.eye[i] + c.direction[i];
    bqInitSpherProjection(&p);
    double out[4];
    ASSERT_TRUE(glCoverImageBox(c.box, out));
    EXPECT_LE(out[1] - out[0], c.widest);
    EXPECT_LE(out[3] - out[2], c.widest);
    int inFront = 0;
    for (int k = 0; k < 20000; ++k) {
      // Corners, points on the edges and points within.
      float q[3];
      for (int i = 0; i < 3; ++i) {
        const float t = k < 8 ? float((k >> i) & 1) : (k % 3 == i ? float(k & 1) : rnd());
        q[i] = c.box[i] + t * (c.box[i + 3] - c.box[i]);
      }
      float X, Y, Z, x, y;
      TransformePoint3D(q, &X, &Y, &Z);
      if (Z <= 0 || !Point3D2Plan(X, Y, Z, &x, &y)) continue;
      ++inFront;
      ASSERT_TRUE(x >= out[0] && x <= out[1] && y >= out[2] && y <= out[3])
          << "point " << q[0] << " " << q[1] << " " << q[2] << " projects to " << x << " " << y;
    }
    EXPECT_GT(inFront, 1000);
  }
  // Outside the orthogonal map, without a culling walk, none is given.
  EXPECT_EQ(glCoverUnhiddenFaces(nullptr), nullptr);
  Projection iso = upView(kProjIsoaire, ComputingRay, 0, 0, 1.6f);
  iso.target[0] = 1;
  iso.target[2] = 1.6f;
  bqInitSpherProjection(&iso);
  double out[4];
  const float box[6] = {300, -5, 0, 310, 5, 20};
  EXPECT_FALSE(glCoverImageBox(box, out));
}

}  // namespace
