// Computing by drawing, checked with real pixels: view factors, face index
// colours, the computing state, the read-back bounds and the refusals.
#include "model/gl_compute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gl_scene_util.h"
#include "model/cover_culling.h"
#include "model/gl_draw_spherical.h"
#include "model/projection.h"
#include "tests/support/recording_bq.h"
#include "toolkit/daz_text.h"

using namespace gl_test;

namespace {

const int N = int(2 * ComputingRay);
const float S = ComputingRay * ComputingRay * 3.1415926f - 5.9f;

class ComputeTest : public SceneDrawTest {
 protected:
  void SetUp() override {
    SceneDrawTest::SetUp();
    ASSERT_EQ(glInitCalcul(W, H), 1);
  }
};

// View factors from the eye, with the projection made current first.
float viewFactors(Groupe* g, Projection p, bool reset = true) {
  bqInitSpherProjection(&p);
  return glFacesViewFactors(g, &p, reset);
}

std::vector<int> counters(const Groupe& g) {
  std::vector<int> c;
  for (int i = 0; i < g.nbContours; ++i) c.push_back(g.contours[i].counter);
  return c;
}

int whitePixels(int n) {
  int white = 0;
  for (int i = 0; i < n * n; ++i) white += bqfloatZone[3 * i] >= 1.0f;
  return white;
}

// A grid of 18 x 18 = 324 small roofs 10 units above the eye: more faces than
// one colour byte can tell apart.
Scene roofGrid() {
  Scene s = newScene(400);
  for (int i = 0; i < 18; ++i)
    for (int j = 0; j < 18; ++j) {
      const float x = -10.8f + 1.2f * i, y = -10.8f + 1.2f * j;
      addRoof(*s, x, y, x + 1, y + 1, 10);
    }
  buildTree(*s);
  return s;
}

// ---- View factors ----

TEST_F(ComputeTest, AnOpenSkyIsExactlyOne) {
  struct Case {
    const char* name;
    std::vector<std::vector<float>> faces;
    bool tree;
  } cases[] = {
      {"no face", {}, false},
      {"ground below the eye", {{-50, -50, 0, 50, -50, 0, 50, 50, 0, -50, 50, 0}}, true},
      {"wall seen edge-on", {{0, -5, 0, 0, 5, 0, 0, 5, 10, 0, -5, 10}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s = newScene();
    for (const auto& f : c.faces) addFace(*s, f);
    if (c.tree) buildTree(*s);
    const float vf = viewFactors(s.get(), upView(kProjIsoaire, ComputingRay, 0, 0, 1));
    EXPECT_EQ(vf, 1.0f);
    EXPECT_EQ(whitePixels(N), N * N);
    for (int k : counters(*s)) EXPECT_EQ(k, 0);
  }
}

TEST_F(ComputeTest, RoofOverHalfTheSkyCoversHalfTheDisc) {
  // A roof whose edge passes straight over the eye and that reaches almost to
  // the horizon (0.006 degrees up) on one side. Each azimuthal map sends that
  // half of the sky onto half the disc. The pixel count can differ from S / 2
  // by the pixels that the diameter edge crosses (at most N) and by the rim:
  // the roof's outline follows the horizon within a pixel over half the
  // circumference (pi x ComputingRay), so the tolerance is N + pi ComputingRay.
  const float tolerance = N + 3.1416f * ComputingRay;
  const int codes[] = {kProjIsoaire, kProjStereographic, kProjEquidistant, kProjOrthogonal};
  for (int code : codes) {
    SCOPED_TRACE(code);
    Scene s = newScene();
    int roof = addRoof(*s, 0, -1e5f, 1e5f, 1e5f, 10);
    buildTree(*s);
    const float vf = viewFactors(s.get(), upView(code, ComputingRay));
    const int covered = s->contours[roof].counter;
    EXPECT_NEAR(covered, S / 2, tolerance);
    EXPECT_NEAR(vf, 0.5f, tolerance / S);
    // Every pixel is either white or the roof's.
    EXPECT_EQ(whitePixels(N) + covered, N * N);
    EXPECT_FLOAT_EQ(vf, (whitePixels(N) - (N * N - S)) / S);
  }
}

TEST_F(ComputeTest, AWhollyCoveredDiscLeavesNoShareButNoFailure) {
  // A round room of many walls under a ceiling covers the whole disc. With
  // many faces meeting the horizon, their pixels overrun S along the rim (a
  // 128-sided room covers 31,428); the uncovered share is then nil, never
  // below, so that it cannot pass for the failure code.
  for (int sides : {8, 128, 512}) {
    SCOPED_TRACE(std::to_string(sides) + " walls");
    Scene s = newScene(sides + 1);
    addRoof(*s, -10, -10, 10, 10, 1);
    for (int i = 0; i < sides; ++i) {
      const float a0 = 6.2831853f * i / sides, a1 = 6.2831853f * (i + 1) / sides;
      const float x0 = 3 * std::cos(a0), y0 = 3 * std::sin(a0), x1 = 3 * std::cos(a1), y1 = 3 * std::sin(a1);
      addFace(*s, {x0, y0, -1, x1, y1, -1, x1, y1, 1, x0, y0, 1});
    }
    buildTree(*s);
    const float vf = viewFactors(s.get(), upView(kProjIsoaire, ComputingRay));
    int covered = 0;
    for (int k : counters(*s)) covered += k;
    EXPECT_EQ(whitePixels(N) + covered, N * N);
    // Within a pixel along the rim of the disc.
    EXPECT_NEAR(covered, S, 2 * 3.1416f * ComputingRay);
    EXPECT_GE(vf, 0.0f);
    EXPECT_FLOAT_EQ(vf, std::max(0.0f, (whitePixels(N) - (N * N - S)) / S));
  }
}

TEST_F(ComputeTest, SkippingSpecksChangesNoPixel) {
  // Roofs from a fraction of a pixel to a few pixels across, at heights and
  // places that put their outlines on, beside and between pixel centres: the
  // computing fill, which skips rings that span no pixel centre, must leave
  // exactly the pixels of the plain fill.
  Scene s = newScene(2000);
  unsigned state = 99;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 1500; ++i) {
    const float x = -40 + 80 * next(), y = -40 + 80 * next(), side = 0.1f + next() * next();
    addRoof(*s, x, y, x + side, y + side * (0.5f + next()), 3 + 60 * next());
  }
  const int codes[] = {kProjIsoaire, kProjStereographic, kProjOrthogonal};
  for (int code : codes) {
    SCOPED_TRACE(code);
    std::vector<float> plain, computed;
    for (bool skip : {false, true}) {
      Projection p = upView(code, ComputingRay);
      bqInitSpherProjection(&p);
      ASSERT_EQ(glBeginComputingSquare(ComputingRay, 0, 0, 0), N);
      glColor4f(1, 0, 0, 1);
      for (int i = 0; i < s->nbContours; ++i) {
        if (skip)
          glComputeFillContour(&s->contours[i]);
        else
          glProjeteFillContour(&s->contours[i]);
      }
      const float* px = glReadComputingSquare(N, GL_RED, 0);
      ASSERT_NE(px, nullptr);
      (skip ? computed : plain).assign(px, px + N * N);
    }
    int red = 0;
    for (float v : plain) red += v > 0.5f;
    EXPECT_GT(red, 100) << "the specks must reach some pixel centres";
    EXPECT_EQ(plain, computed);
  }
}

TEST_F(ComputeTest, ASceneWithoutTreeGetsOne) {
  Scene withTree = roofGrid();
  const float want = viewFactors(withTree.get(), upView(kProjIsoaire, ComputingRay));
  Scene s = newScene(400);
  for (int i = 0; i < withTree->nbContours; ++i) {
    const Contour& f = withTree->contours[i];
    addFace(*s, std::vector<float>(f.points, f.points + 3 * (f.count - 1)));
  }
  ASSERT_EQ(s->bsp, nullptr);
  testing::internal::CaptureStdout();
  const float vf = viewFactors(s.get(), upView(kProjIsoaire, ComputingRay));
  testing::internal::GetCapturedStdout();
  EXPECT_NE(s->bsp, nullptr);
  EXPECT_EQ(vf, want);
  EXPECT_EQ(counters(*s), counters(*withTree));
}

// ---- Face index colours ----

TEST_F(ComputeTest, IndexColoursSurviveTheFrameBuffer) {
  const int indices[] = {0, 1, 254, 255, 256, 257, 65535, 65536, 1234567, kMaxIndexedFaces - 1};
  ASSERT_EQ(glBeginComputingSquare(ComputingRay, 1, 1, 1), N);
  glLoadIdentity();
  int k = 0;
  for (int index : indices) {
    unsigned char rgb[3];
    glFaceIndexColor(index, rgb);
    glColor3ubv(rgb);
    glRectf(10.0f * k, 0, 10.0f * k + 10, 10);
    ++k;
  }
  const float* px = glReadComputingSquare(N, GL_RGB, 0);
  ASSERT_NE(px, nullptr);
  k = 0;
  for (int index : indices) {
    const float* q = px + 3 * (5 * N + 10 * k + 5);
    EXPECT_LT(q[0], 1.0f) << index;
    EXPECT_EQ(glFaceIndexFromColor(q[0], q[1], q[2]), index);
    ++k;
  }
  // Background is red 1.0, whatever green and blue.
  EXPECT_EQ(px[3 * (N * N - 1)], 1.0f);
}

TEST_F(ComputeTest, EveryFaceDecodesBackToItself) {
  Scene s = roofGrid();
  ASSERT_GT(s->nbContours, 256);
  const float vf = viewFactors(s.get(), upView(kProjIsoaire, ComputingRay));
  const int white = whitePixels(N);
  EXPECT_FLOAT_EQ(vf, (white - (N * N - S)) / S);
  long total = 0;
  for (int i = 0; i < s->nbContours; ++i) {
    const Contour& f = s->contours[i];
    EXPECT_GT(f.counter, 0) << "face " << i;
    total += f.counter;
    // The pixel under the face's centre holds its index.
    ASSERT_EQ(bqProjetePoints_d(f.centre, 1), 1);
    const int col = int(ComputingRay + bqPROJSTACK[0]), row = int(ComputingRay + bqPROJSTACK[1]);
    const float* q = bqfloatZone + 3 * (row * N + col);
    EXPECT_EQ(glFaceIndexFromColor(q[0], q[1], q[2]), i) << "face " << i;
  }
  EXPECT_EQ(total + white, N * N);
  // Without reset the counts add up.
  const std::vector<int> once = counters(*s);
  viewFactors(s.get(), upView(kProjIsoaire, ComputingRay), false);
  for (int i = 0; i < s->nbContours; ++i) EXPECT_EQ(s->contours[i].counter, 2 * once[i]);
}

TEST_F(ComputeTest, PiecesCountForTheirFaceAndNearerFacesWin) {
  // A roof cut in pieces by a wall standing across it: the tree draws the
  // wall's lower part over the roof beyond it.
  Scene s = newScene();
  int roof = addRoof(*s, -10, -10, 10, 10, 10);
  int wall = addFace(*s, {3, -10, 0, 3, 10, 0, 3, 10, 20, 3, -10, 20});
  buildTree(*s);
  const float eye[3] = {0, 0, 1};
  viewFactors(s.get(), upView(kProjIsoaire, ComputingRay, eye[0], eye[1], eye[2]));
  EXPECT_GT(s->contours[roof].counter, 0);
  EXPECT_GT(s->contours[wall].counter, 0);
  EXPECT_EQ(s->contours[roof].counter + s->contours[wall].counter + whitePixels(N), N * N);
  auto faceAt = [&](float x, float y, float z) {
    const float p[3] = {x, y, z};
    EXPECT_EQ(bqProjetePoints_d(p, 1), 1);
    const int col = int(ComputingRay + bqPROJSTACK[0]), row = int(ComputingRay + bqPROJSTACK[1]);
    const float* q = bqfloatZone + 3 * (row * N + col);
    return glFaceIndexFromColor(q[0], q[1], q[2]);
  };
  EXPECT_EQ(faceAt(0, 0, 10), roof);
  EXPECT_EQ(faceAt(-5, 2, 10), roof);
  EXPECT_EQ(faceAt(3, 1, 3), wall);   // the wall below the roof, in front of it
  EXPECT_EQ(faceAt(6, -2, 10), wall);  // the roof beyond the wall is hidden
}

// Counts that leave hidden faces out keep every face that shows, wherever it
// stands in the faces' array: 19 walls around the eye (two groups of eight
// flags and three past them), each seen, counted culled as drawing all of
// them counts, after a view that kept none of them.
TEST_F(ComputeTest, CulledCountsKeepEveryWallAroundTheEye) {
  const int walls = 19;
  Scene s = newScene(walls + 1);
  const double step = 2 * 3.14159265358979 / walls;
  for (int i = 0; i < walls; ++i) {
    const double a0 = i * step, a1 = (i + 0.8) * step;
    const float x0 = float(10 * std::cos(a0)), y0 = float(10 * std::sin(a0));
    const float x1 = float(10 * std::cos(a1)), y1 = float(10 * std::sin(a1));
    addFace(*s, {x0, y0, 0, x1, y1, 0, x1, y1, 4 + 0.2f * i, x0, y0, 4 + 0.2f * i});
  }
  buildTree(*s);
  ASSERT_TRUE(glCoveringReady(s.get()));
  Projection eye = upView(kProjIsoaire, ComputingRay, 0.5f, -0.3f, 1.6f);
  eye.hidden = 1;
  bqInitSpherProjection(&eye);
  bqShareHorizonRim(true);
  ASSERT_NE(glFacesViewFactors(s.get(), &eye, true, false), kViewFactorsFailed);
  bqShareHorizonRim(false);
  const std::vector<int> all = counters(*s);
  // Above every wall looking up: none of them is drawn.
  Projection above = upView(kProjIsoaire, ComputingRay, 0, 0, 50);
  above.hidden = 1;
  bqInitSpherProjection(&above);
  ASSERT_NE(glFacesViewFactors(s.get(), &above, true, true), kViewFactorsFailed);
  EXPECT_EQ(counters(*s), std::vector<int>(walls, 0));
  bqInitSpherProjection(&eye);
  ASSERT_NE(glFacesViewFactors(s.get(), &eye, true, true), kViewFactorsFailed);
  EXPECT_EQ(counters(*s), all);
  for (int i = 0; i < walls; ++i) EXPECT_GT(all[i], 0) << "wall " << i;
}

TEST_F(ComputeTest, FlatFillsOfSingleFaces) {
  struct Case {
    const char* name;
    std::vector<float> face;
    bool drawn;
  } cases[] = {
      {"roof", {-1, -1, 10, 1, -1, 10, 1, 1, 10, -1, 1, 10}, true},
      {"below the horizon", {-1, -1, -10, 1, -1, -10, 1, 1, -10, -1, 1, -10}, false},
      {"edge-on", {0, -5, 0, 0, 5, 0, 0, 5, 10, 0, -5, 10}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s = newScene();
    int f = addFace(*s, c.face);
    Projection p = upView(kProjIsoaire, ComputingRay);
    bqInitSpherProjection(&p);
    ASSERT_EQ(glBeginComputingSquare(ComputingRay, 0, 0, 0), N);
    glColor3f(1, 0, 0);
    glProjeteFillContour(&s->contours[f]);
    const float* px = glReadComputingSquare(N, GL_RED, 0);
    ASSERT_NE(px, nullptr);
    int red = 0;
    for (int i = 0; i < N * N; ++i) red += px[i] > 0;
    EXPECT_EQ(red > 0, c.drawn) << red;
  }
}

// A small city: box buildings with flat roofs, some roofs L-shaped
// (concave), some buildings tilted, streets between them.
Scene smallCity() {
  Scene s = newScene(400);
  unsigned seed = 7;
  auto rnd = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      const float x0 = i * 30.0f + rnd() * 3, y0 = j * 30.0f + rnd() * 3;
      const float x1 = x0 + 15 + rnd() * 5, y1 = y0 + 15 + rnd() * 5, h = 5 + rnd() * 30;
      const float xm = (x0 + x1) / 2, ym = (y0 + y1) / 2;
      const bool l = (i + j) % 3 == 0;
      std::vector<float> ring = l ? std::vector<float>{x0, y0, x1, y0, x1, ym, xm, ym, xm, y1, x0, y1}
                                  : std::vector<float>{x0, y0, x1, y0, x1, y1, x0, y1};
      addRingBuilding(*s, ring, h);
    }
  buildTree(*s);
  return s;
}

// The same counts drawn the slow, sure way: every face through GLU's
// tessellator, one by one, its points on GL's sub-pixel grid as the fast
// fills put them.
std::vector<int> tessellatorCounts(Groupe* g, Projection p) {
  bqInitSpherProjection(&p);
  static Groupe* scene;
  scene = g;
  glBeginComputingSquare(p.scale, 1, 1, 1);
  bspTreeTraverse(g->bsp, p.pv, [](bspFace* f) {
    const int n = bqProjetePoints(f->points, f->count, true);
    if (n < 3) return;
    for (int i = 0; i < 2 * n; ++i) bqPROJSTACK[i] = std::nearbyint(bqPROJSTACK[i] * 256.0f) / 256.0f;
    unsigned char rgb[3];
    glFaceIndexColor((f->source ? f->source : static_cast<Contour*>(f))->index, rgb);
    glColor3ubv(rgb);
    daz_tess_vxyf(bqPROJSTACK, n);
  });
  const int n = int(2 * p.scale);
  const float* px = glReadComputingSquare(n, GL_RGB, 0);
  std::vector<int> c(scene->nbContours + 1, 0);
  for (int i = 0; i < n * n; ++i, px += 3)
    c[px[0] >= 1 ? scene->nbContours : glFaceIndexFromColor(px[0], px[1], px[2])]++;
  return c;
}

TEST_F(ComputeTest, FastFillsMatchTheTessellator) {
  Scene s = smallCity();
  // Chosen eyes in the streets, on roofs and above the city, then scattered ones.
  std::vector<std::vector<float>> eyes = {{25, 25, 1.6f}, {70, 55, 1.6f}, {100, 10, 10}, {55, 85, 30},
                                          {-10, -10, 1.6f}, {140, 140, 50}, {40, 40, 2.0f}, {85, 25, 20}};
  unsigned seed = 99;
  auto rnd = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0f;
  };
  for (int k = 0; k < 16; ++k) eyes.push_back({rnd() * 150, rnd() * 150, 0.5f + rnd() * 40});
  const int codes[] = {kProjIsoaire, kProjStereographic, kProjEquidistant, kProjOrthogonal};
  for (const auto& e : eyes) {
    for (int code : codes) {
      SCOPED_TRACE(testing::Message() << "eye " << e[0] << " " << e[1] << " " << e[2] << " code " << code);
      Projection p = upView(code, ComputingRay, e[0], e[1], e[2]);
      const std::vector<int> want = tessellatorCounts(s.get(), p);
      viewFactors(s.get(), p);
      std::vector<int> got = counters(*s);
      got.push_back(whitePixels(N));
      EXPECT_EQ(got, want);
    }
  }
}

// Looking down, aside and up in the orthogonal map (comfort's long-wave
// views) from eyes under, on and just above the walls' feet, at a standing
// person's height and above some roofs: the faces left out as lying wholly
// behind the eye's plane are faces that fill nothing, and the counts are
// those of drawing every face (from an eye at 1.6 or 8 looking down, the
// walls' feet and the low roofs show).
TEST_F(ComputeTest, FacesLeftOutBehindTheEyesPlaneFillNothing) {
  Scene s = smallCity();
  const float directions[][3] = {{0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}};
  const float eyes[][3] = {{25, 25, -0.02f}, {25, 25, 0}, {25, 25, 0.02f}, {70, 55, -0.001f},
                           {100, 10, 1.6f},  {40, 40, 8}, {-5, 50, 0},     {55, 85, 30}};
  int seenDown = 0;
  for (const auto& e : eyes)
    for (const auto& d : directions) {
      SCOPED_TRACE(testing::Message() << "eye " << e[0] << " " << e[1] << " " << e[2] << " looking " << d[0] << " "
                                      << d[1] << " " << d[2]);
      Projection p = upView(kProjOrthogonal, ComputingRay, e[0], e[1], e[2]);
      for (int i = 0; i < 3; ++i) p.target[i] = p.pv[i] + d[i];
      const std::vector<int> want = tessellatorCounts(s.get(), p);
      viewFactors(s.get(), p);
      std::vector<int> got = counters(*s);
      got.push_back(whitePixels(N));
      EXPECT_EQ(got, want);
      if (d[2] < 0) seenDown += N * N - want.back();
    }
  EXPECT_GT(seenDown, 0) << "looking down, some faces show";
}

// ---- The computing state ----

struct Disturbance {
  const char* name;
  void (*apply)(Groupe* scene);
};

GLuint darkTexture = 0;

const Disturbance disturbances[] = {
    {"text", [](Groupe*) {
       daz_string_font(0, 30, 0, -1);
       glColor4f(1, 1, 1, 0.5f);
       daz_string_draw("Text over the square", 0, 5, 50, 0);
     }},
    {"bound texture", [](Groupe*) {
       glEnable(GL_TEXTURE_2D);
       glBindTexture(GL_TEXTURE_2D, darkTexture);
       glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
     }},
    {"additive blending", [](Groupe*) {
       glEnable(GL_BLEND);
       glBlendFunc(GL_ONE, GL_ONE);
     }},
    {"lighting", [](Groupe*) {
       glEnable(GL_LIGHTING);
       glEnable(GL_LIGHT0);
     }},
    {"dithering", [](Groupe*) { glEnable(GL_DITHER); }},
    {"stencil and depth", [](Groupe*) {
       glEnable(GL_STENCIL_TEST);
       glStencilFunc(GL_NEVER, 0, ~0u);
       glEnable(GL_DEPTH_TEST);
       glDepthFunc(GL_NEVER);
     }},
    {"a perspective view drawn", [](Groupe* scene) {
       Projection p = *bqGetDefaultProjection(kProjPerspective);
       p.hidden = 1;
       p.distance = -50;
       glProjectionToGL(scene, &p, 300, 100, 0, 0);
       glDrawGroupe(scene, &p, false);
     }},
};

TEST_F(ComputeTest, LeftOverStateChangesNoCount) {
  const unsigned char dark[12] = {20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20};
  int tw = 0, th = 0;
  darkTexture = daz_texture_for_data(dark, 2, 2, 3, &tw, &th);
  ASSERT_NE(darkTexture, 0u);
  Scene s = roofGrid();
  const Projection up = upView(kProjIsoaire, ComputingRay, 0.3f, 0.2f, 1.6f);
  const float before = viewFactors(s.get(), up);
  const std::vector<int> expected = counters(*s);
  for (const Disturbance& d : disturbances) {
    for (bool prepareAgain : {true, false}) {
      SCOPED_TRACE(testing::Message() << d.name << (prepareAgain ? ", prepared again" : ", between two points"));
      d.apply(s.get());
      if (prepareAgain) {
        ASSERT_EQ(glInitCalcul(W, H), 1);
      }
      EXPECT_EQ(viewFactors(s.get(), up), before);
      EXPECT_EQ(counters(*s), expected);
      glDisable(GL_LIGHTING);
      glDisable(GL_LIGHT0);
      glDisable(GL_DEPTH_TEST);
      glDepthFunc(GL_LESS);
      glDisable(GL_STENCIL_TEST);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
  }
  glDeleteTextures(1, &darkTexture);
}

// ---- Refusals and bounds ----

TEST_F(ComputeTest, ReadBackStaysInsideTheZone) {
  struct Case {
    const char* name;
    int x, y, w, h;
    GLenum format;
    int offset;
    bool ok;
  } cases[] = {
      {"square at the start", 0, 0, N, N, GL_RGB, 0, true},
      {"square at the very end", 0, 0, N, N, GL_RGB, kFloatZoneFloats - 3 * N * N, true},
      {"one float past the end", 0, 0, N, N, GL_RGB, kFloatZoneFloats - 3 * N * N + 1, false},
      {"red only at the end", 0, 0, N, N, GL_RED, kFloatZoneFloats - N * N, true},
      {"RGBA one float short", 0, 0, N, N, GL_RGBA, kFloatZoneFloats - 4 * N * N + 1, false},
      {"negative offset", 0, 0, N, N, GL_RGB, -3, false},
      {"beyond the view's right side", W - N + 1, 0, N, N, GL_RGB, 0, false},
      {"beyond the view's top", 0, H - 10, N, N, GL_RGB, 0, false},
      {"negative origin", -1, 0, N, N, GL_RGB, 0, false},
      {"whole view in RGBA", 0, 0, W, H, GL_RGBA, 0, true},
      {"empty zone", 0, 0, 0, 5, GL_RGB, 0, false},
      {"unknown format", 0, 0, N, N, GL_DEPTH_COMPONENT, 0, false},
  };
  std::vector<float> before(bqfloatZone, bqfloatZone + kFloatZoneFloats);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bq_test::RecordingBQGuard guard;
    ASSERT_EQ(glInitCalcul(W, H), 1);
    glClearColor(0.25f, 0.5f, 0.75f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (int i = 0; i < kFloatZoneFloats; i += 997) bqfloatZone[i] = -7.0f;
    bqfloatZone[kFloatZoneFloats - 1] = -7.0f;
    before.assign(bqfloatZone, bqfloatZone + kFloatZoneFloats);
    testing::internal::CaptureStderr();
    float* out = glReadPixelsToZone(c.x, c.y, c.w, c.h, c.format, c.offset);
    // A second refused read in the same preparation says nothing more.
    glReadPixelsToZone(c.x, c.y, c.w, c.h, c.format, c.offset);
    testing::internal::GetCapturedStderr();
    if (c.ok) {
      ASSERT_EQ(out, bqfloatZone + c.offset);
      EXPECT_FLOAT_EQ(out[0], 64 / 255.0f);  // 0.25 stored in a byte
      EXPECT_TRUE(guard.bq.messages.empty());
    } else {
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(std::memcmp(before.data(), bqfloatZone, sizeof bqfloatZone), 0) << "nothing written";
      ASSERT_EQ(guard.bq.messages.size(), 1u);
      EXPECT_EQ(guard.bq.messages[0].kind, "error");
    }
  }
  glClearColor(0, 0, 0, 1);
}

TEST_F(ComputeTest, AViewSmallerThanTheSquareIsRefused) {
  struct Case {
    int w, h;
    float ray;
    bool prepared, computed;
  } cases[] = {
      {W, H, ComputingRay, true, true},  {200, 200, ComputingRay, true, true},
      {199, H, ComputingRay, false, false}, {W, 150, ComputingRay, false, false},
      {W, H, 150, true, true},           {W, 250, 150, true, false},
      {W, H, 250, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " ray " << c.ray);
    bq_test::RecordingBQGuard guard;
    Scene s = roofGrid();
    for (int i = 0; i < s->nbContours; ++i) s->contours[i].counter = 77;
    glClearColor(0, 0.5f, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    testing::internal::CaptureStderr();
    EXPECT_EQ(glInitCalcul(c.w, c.h), c.prepared ? 1 : -1);
    const float vf = viewFactors(s.get(), upView(kProjIsoaire, c.ray));
    testing::internal::GetCapturedStderr();
    if (c.computed) {
      EXPECT_GE(vf, 0.0f);
      EXPECT_TRUE(guard.bq.messages.empty());
      continue;
    }
    EXPECT_EQ(vf, -1.0f);
    for (int k : counters(*s)) EXPECT_EQ(k, 77);
    EXPECT_TRUE(near(pixel(5, 5), {0, 128, 0}, 1)) << "nothing drawn";
    ASSERT_EQ(guard.bq.messages.size(), 1u) << "one message per preparation";
    EXPECT_EQ(guard.bq.messages[0].kind, "error");
  }
  glClearColor(0, 0, 0, 1);
  glInitCalcul(W, H);
}

// ---- Spherical callbacks of the interactive view ----

TEST_F(ComputeTest, CutLinesOfPiecesAreNotOutlined) {
  // The tree cuts the roof along y = 0, through the eye: the cut would be
  // drawn as the disc's horizontal diameter; only the roof's own edges are.
  Scene s = newScene();
  int roof = addRoof(*s, -10, -10, 10, 10, 10);
  setColor(*s, roof, 1, 0, 0);
  buildTree(*s);
  bool pieces = false;
  for (bspFace* f = s->bsp->positive ? s->bsp->positive->faces : nullptr; f; f = f->next)
    pieces |= f->source != nullptr;
  ASSERT_TRUE(pieces);
  Projection p = upView(kProjIsoaire, 150);
  p.hidden = 1;
  glClear(GL_COLOR_BUFFER_BIT);
  glProjectionToGL(s.get(), &p, W, H, 0, 0);
  glProjeteGroupe(s.get(), &p, true);
  const int cx = W / 2, cy = H / 2;
  const Rgb border = bytes(bqOptionsList[kBorderColor].farray);
  for (int x : {10, 25, 40}) {
    EXPECT_TRUE(near(pixel(cx + x, cy), {255, 0, 0})) << x << " " << pixel(cx + x, cy);
    EXPECT_TRUE(near(pixel(cx + x, cy - 1), {255, 0, 0})) << x;
  }
  // The roof's edge at 10 units aside, 10 up: 45 degrees.
  const int edge = int(150 * std::sqrt(1 - std::cos(0.785398)));
  int outline = 0;
  for (int x = edge - 2; x <= edge + 2; ++x) outline += near(pixel(cx + x, cy + 5), border);
  EXPECT_GT(outline, 0);
}

// ---- Byte read-back ----

TEST_F(ComputeTest, ViewBytesComeTopRowFirst) {
  struct Case {
    int h;
    bool bgr;
  } cases[] = {{3, false}, {3, true}, {2, false}, {1, true}};
  const unsigned char rows[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  glColor3ub(255, 0, 0);
  glRectf(0, 0, 4, 1);
  glColor3ub(0, 255, 0);
  glRectf(0, 1, 4, 2);
  glColor3ub(0, 0, 255);
  glRectf(0, 2, 4, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.h << (c.bgr ? " BGR" : " RGB"));
    std::vector<unsigned char> out(4 * c.h * 3 + 1, 9);
    glViewBytesArray(0, 0, 4, c.h, out.data(), c.bgr);
    for (int r = 0; r < c.h; ++r) {
      const unsigned char* want = rows[c.h - 1 - r];  // top row first
      for (int col = 0; col < 4; ++col) {
        const unsigned char* q = &out[3 * (r * 4 + col)];
        EXPECT_EQ(q[0], want[c.bgr ? 2 : 0]) << r;
        EXPECT_EQ(q[1], want[1]) << r;
        EXPECT_EQ(q[2], want[c.bgr ? 0 : 2]) << r;
      }
    }
    EXPECT_EQ(out.back(), 9) << "nothing past the buffer";
  }
}

}  // namespace

// ---- Faces joined outside the rim ----

namespace {

// Distance from pixel centre (x, y) (square coordinates) to the rim polygon's
// nearest chord, signed: positive inside.
double insideBy(const float* rim, int count, double x, double y) {
  double best = 1e300;
  for (int k = 0; k + 1 < count; ++k) {
    const double ax = rim[2 * k] + ComputingRay, ay = rim[2 * k + 1] + ComputingRay;
    const double bx = rim[2 * k + 2] + ComputingRay, by = rim[2 * k + 3] + ComputingRay;
    const double len = std::hypot(bx - ax, by - ay);
    // The polygon turns counter-clockwise: the inside is on the left.
    best = std::min(best, ((bx - ax) * (y - ay) - (by - ay) * (x - ax)) / len);
  }
  return best;
}

// Walls around the eye at the origin, near and far, short and tall, one of
// them wider than a half turn seen from the eye, an L-shaped face that
// crosses the horizon twice, and specks far away just over the horizon.
Scene wallsAround() {
  Scene s = newScene(2000);
  addFace(*s, {-30, 8, 0, 30, 8, 0, 30, 8, 9, -30, 8, 9});
  addFace(*s, {12, -20, 0, 12, 5, 0, 12, 5, 25, 12, -20, 25});
  addFace(*s, {-60, -40, 0, -10, -40, 0, -10, -40, 40, -60, -40, 40});
  addFace(*s, {-15, -3, 0, -15, 30, 0, -15, 30, 4, -15, -3, 4});
  addFace(*s, {-3, -2, 0, 3, -2, 0, 3, -2, 2.5f, -3, -2, 2.5f});
  addFace(*s, {40, 30, 0, 70, 30, 0, 70, 30, 12, 55, 30, 12, 55, 30, 1, 40, 30, 1});
  for (int i = 0; i < 24; ++i) {
    const double a = 0.26 * i;
    const float x = float(900 * std::cos(a)), y = float(900 * std::sin(a));
    addFace(*s, {x, y, 0, x + 2, y + 1, 0, x + 2, y + 1, 1.65f + 0.05f * (i % 4), x, y, 1.65f + 0.05f * (i % 4)});
  }
  return s;
}

}  // namespace

TEST_F(ComputeTest, InsideRimSpansHoldThePixelsWhoseCentresTheRimHolds) {
  // Checked against the rim polygon itself, pixel centre by pixel centre;
  // only centres within a thousandth of a pixel of a chord may go either way.
  for (int code : {kProjIsoaire, kProjStereographic, kProjEquidistant}) {
    SCOPED_TRACE(code);
    Projection p = upView(code, ComputingRay, 0, 0, 1.6f);
    bqInitSpherProjection(&p);
    const int* spans = glInsideRimSpans(ComputingRay);
    ASSERT_NE(spans, nullptr);
    int count = 0;
    const float* rim = bqHorizonRim(&count);
    ASSERT_EQ(count, 361);
    int inside = 0, wrong = 0;
    for (int row = 0; row < N; ++row)
      for (int c = 0; c < N; ++c) {
        const bool in = c >= spans[2 * row] && c < spans[2 * row + 1];
        inside += in;
        const double by = insideBy(rim, count, c + 0.5, row + 0.5);
        if (std::fabs(by) > 1e-3 && in != (by > 0)) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
    double area = 0;
    for (int k = 0; k + 1 < count; ++k) area += rim[2 * k] * rim[2 * k + 3] - rim[2 * k + 2] * rim[2 * k + 1];
    EXPECT_NEAR(inside, area / 2, 0.002 * area / 2) << "about the polygon's area";
  }
}

TEST_F(ComputeTest, FacesJoinedOutsideTheRimCoverTheSamePixelsInsideIt) {
  // Joined outside the rim or along it, a face covers the same pixels of
  // the disc; the cut points sit on the rim's chords to within rounding, so
  // a pixel centre within a hair of one may go either way. Walls that span
  // the horizon widely need far fewer points.
  Scene s = wallsAround();
  const struct {
    float x, y, z;
  } eyes[] = {{0, 0, 1.6f}, {5, 3, 1.6f}, {-20, 10, 3}, {0, 0, 30}, {50, 25, 1.6f}};
  for (int code : {kProjIsoaire, kProjStereographic, kProjEquidistant})
    for (const auto& e : eyes) {
      SCOPED_TRACE(testing::Message() << "code " << code << ", eye " << e.x << " " << e.y << " " << e.z);
      Projection p = upView(code, ComputingRay, e.x, e.y, e.z);
      bqInitSpherProjection(&p);
      const int* spans = glInsideRimSpans(ComputingRay);
      ASSERT_NE(spans, nullptr);
      std::vector<unsigned char> joined[2];
      int points[2] = {0, 0};
      for (int outside = 0; outside < 2; ++outside) {
        ASSERT_EQ(glBeginComputingSquare(ComputingRay, 0, 0, 0), N);
        glColor4f(1, 0, 0, 1);
        bqShareHorizonRim(true);
        bqJoinHorizonOutside(outside == 1);
        for (int i = 0; i < s->nbContours; ++i) {
          glComputeFillContour(&s->contours[i]);
          if (i < 4) points[outside] += bqProjetePoints(s->contours[i].points, s->contours[i].count, true);
        }
        bqJoinHorizonOutside(false);
        bqShareHorizonRim(false);
        const unsigned char* px = glReadRedBytes(0, 0, N, N);
        ASSERT_NE(px, nullptr);
        joined[outside].assign(px, px + N * N);
      }
      int differ = 0;
      for (int row = 0; row < N; ++row)
        for (int c = spans[2 * row]; c < spans[2 * row + 1]; ++c)
          differ += (joined[0][row * N + c] > 127) != (joined[1][row * N + c] > 127);
      EXPECT_LE(differ, 2);
      const double along = glSumInsideRim(joined[0].data(), N, N, spans);
      EXPECT_GT(along, 500) << "the walls must cover part of the disc";
      EXPECT_NEAR(glSumInsideRim(joined[1].data(), N, N, spans), along, 2.0);
      if (e.z < 5) {
        EXPECT_LT(points[1], points[0] / 2) << "the joins must be shorter outside the rim";
      }
    }
}

TEST_F(ComputeTest, SquaresSideBySideFillTheSamePixelsWhereverTheyStand) {
  // Points computed together are drawn in squares side by side, clear of
  // the view's edges: a point's count must not depend on its square, or a
  // run resumed in other batches would store other values than one run.
  const int margin = 10;
  ASSERT_GE(W, 3 * N + 2 * margin);
  // The walls, and 1,500 roofs tilted at random over them: many edges at
  // every slope.
  Scene s = wallsAround();
  unsigned state = 7;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 1500; ++i) {
    const float x = -60 + 120 * next(), y = -60 + 120 * next(), z = 3 + 40 * next(), d = 0.5f + 3 * next();
    addFace(*s, {x, y, z, x + d, y + next(), z + next(), x + next(), y + d, z - next()});
  }
  struct Eye {
    float x, y, z;
  };
  std::vector<Eye> eyes = {{0, 0, 1.6f}, {5, 3, 1.6f}, {-20, 10, 3}, {50, 25, 1.6f}};
  for (int i = 0; i < 8; ++i) eyes.push_back({-30 + 60 * next(), -30 + 60 * next(), 1 + 2 * next()});
  for (int code : {kProjIsoaire, kProjStereographic})
    for (const auto& e : eyes) {
      SCOPED_TRACE(testing::Message() << "code " << code << ", eye " << e.x << " " << e.y << " " << e.z);
      std::vector<float> squares[3];
      for (int at = 0; at < 3; ++at) {
        Projection p = upView(code, ComputingRay, e.x, e.y, e.z);
        bqInitSpherProjection(&p);
        ASSERT_EQ(glBeginComputingSquareAt(ComputingRay, margin + at * N, margin, 0, 0, 0), N);
        glColor4f(1, 0, 0, 1);
        bqShareHorizonRim(true);
        bqJoinHorizonOutside(true);
        for (int i = 0; i < s->nbContours; ++i) glComputeFillContour(&s->contours[i]);
        bqJoinHorizonOutside(false);
        bqShareHorizonRim(false);
        glEndComputingSquares();
        const float* px = glReadPixelsToZone(margin + at * N, margin, N, N, GL_RED, 0);
        ASSERT_NE(px, nullptr);
        squares[at].assign(px, px + N * N);
      }
      int red = 0;
      for (float v : squares[0]) red += v > 0.5f;
      EXPECT_GT(red, 500);
      EXPECT_TRUE(squares[1] == squares[0]) << "the second square differs from the first";
      EXPECT_TRUE(squares[2] == squares[0]) << "the third square differs from the first";
    }
}

TEST_F(ComputeTest, IndexColoursReadAsBytesCountAsFloats) {
  // A view of 324 roofs (indices beyond one colour byte) counted from its
  // float read-back, and its recorded fills drawn in squares side by side
  // elsewhere in the view, read back as RGB bytes: each square gives the
  // same counts and the same share of sky. Zones outside the view are
  // refused.
  Scene s = roofGrid();
  Projection p = upView(kProjIsoaire, ComputingRay, 0.3f, -0.2f, 0);
  const float alone = viewFactors(s.get(), p);
  const std::vector<int> counts = counters(*s);
  int seen = 0;
  for (int k : counts) seen += k > 0;
  ASSERT_GT(seen, 255);
  ASSERT_GT(alone, 0.0f);
  ComputedFills fills;
  bqInitSpherProjection(&p);
  glRecordFills(&fills, ComputingRay);
  glDrawFacesIndexed(s.get(), &p, false);
  glRecordFills(nullptr, ComputingRay);
  const int at[][2] = {{W - N, H - N}, {W - 2 * N - 3, 7}};
  for (const auto& a : at) {
    ASSERT_EQ(glBeginComputingSquareAt(ComputingRay, a[0], a[1], 1, 1, 1), N);
    glDrawComputedFills(fills);
  }
  glEndComputingSquares();
  for (const auto& a : at) {
    SCOPED_TRACE(testing::Message() << a[0] << " " << a[1]);
    const unsigned char* px = glReadRGBBytes(a[0], a[1], N, N);
    ASSERT_NE(px, nullptr);
    for (int i = 0; i < s->nbContours; ++i) s->contours[i].counter = 77;
    EXPECT_EQ(glCountFacesViewFactors(s.get(), px, N, N, true), alone);
    EXPECT_TRUE(counters(*s) == counts);
  }
  bq_test::RecordingBQGuard guard;
  testing::internal::CaptureStderr();
  const struct {
    int x, y, w, h;
  } refused[] = {{-1, 0, 10, 10}, {0, -1, 10, 10}, {W - 5, 0, 10, 10}, {0, H - 5, 10, 10}, {0, 0, 0, 10}};
  for (const auto& z : refused) {
    SCOPED_TRACE(testing::Message() << z.x << " " << z.y << " " << z.w << " " << z.h);
    EXPECT_EQ(glReadRGBBytes(z.x, z.y, z.w, z.h), nullptr);
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(guard.bq.messages.size(), 1u) << "one message per preparation";
  glInitCalcul(W, H);
}

TEST_F(ComputeTest, RedBytesReadBackThePixelsAndRefuseZonesOutsideTheView) {
  // A red rectangle over a black square: the bytes say where it stands, row
  // 0 at the bottom.
  ASSERT_EQ(glBeginComputingSquare(ComputingRay, 0, 0, 0), N);
  glLoadIdentity();
  glColor4f(1, 0, 0, 1);
  glRectf(10, 20, 30, 25);
  const unsigned char* red = glReadRedBytes(0, 0, N, N);
  ASSERT_NE(red, nullptr);
  int lit = 0;
  bool placed = true;
  for (int row = 0; row < N; ++row)
    for (int c = 0; c < N; ++c) {
      const bool in = c >= 10 && c < 30 && row >= 20 && row < 25;
      lit += red[row * N + c] == 255;
      placed = placed && (red[row * N + c] == (in ? 255 : 0));
    }
  EXPECT_EQ(lit, 20 * 5);
  EXPECT_TRUE(placed);
  const struct {
    int x, y, w, h;
  } refused[] = {{-1, 0, 10, 10}, {0, -1, 10, 10}, {W - 5, 0, 10, 10}, {0, H - 5, 10, 10}, {0, 0, 0, 10}};
  for (const auto& z : refused) {
    SCOPED_TRACE(testing::Message() << z.x << " " << z.y << " " << z.w << " " << z.h);
    EXPECT_EQ(glReadRedBytes(z.x, z.y, z.w, z.h), nullptr);
  }
}
