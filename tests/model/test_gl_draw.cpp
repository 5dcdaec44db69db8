// Scene drawing checked by its pixels: every projection, every drawing mode,
// the grid, the sun shadows, the overlay, the sun-path chart and thumbnails.
#include "model/gl_draw.h"

#include <gtest/gtest.h>

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/gui_services.h"
#include "core/locale.h"
#include "gl_scene_util.h"
#include "tests/support/recording_bq.h"
#include "model/gl_draw_spherical.h"
#include "model/gl_overlay.h"
#include "model/gl_thumbnail.h"
#include "model/projection.h"

using namespace gl_test;

namespace {

const int CX = W / 2, CY = H / 2;

// Radius in units of the ray of a direction at zenith angle z (radians) in
// the map of each spherical code.
double mapRadius(int code, double z) {
  switch (code) {
    case kProjIsoaire: return std::sqrt(1 - std::cos(z));
    case kProjStereographic:
    case kProjSolarPaths: return std::sin(z) / (std::cos(z) + 1.00001);
    case kProjEquidistant: return z / 1.5707964;
    default: return std::sin(z);
  }
}

Rgb option(int index) { return bytes(bqOptionsList[index].farray); }

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlack{0, 0, 0};

// Any pixel of the 2 x 2 block at (x, y) near the colour.
bool blockHas(int x, int y, Rgb c) {
  for (int dy = -1; dy <= 0; ++dy)
    for (int dx = -1; dx <= 0; ++dx)
      if (near(pixel(x + dx, y + dy), c)) return true;
  return false;
}

void drawSpherical(Groupe* g, const Projection& p, bool fill = true) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glProjectionToGL(g, &p, W, H, 0, 0);
  glProjeteGroupe(g, &p, fill);
}

// ---- Spherical views ----

TEST_F(SceneDrawTest, SphericalViewsFillTheZenithAndCutAtTheHorizon) {
  const int codes[] = {kProjIsoaire, kProjStereographic, kProjEquidistant, kProjOrthogonal};
  const float rays[] = {100, 150, 230};
  const Rgb sky = option(kSkyColor);
  for (int code : codes) {
    for (float ray : rays) {
      SCOPED_TRACE(testing::Message() << "code " << code << " ray " << ray);
      Scene s = newScene();
      int roof = addRoof(*s, -5, -5, 5, 5, 10);
      setColor(*s, roof, 1, 0, 0);
      Projection p = upView(code, ray);
      drawSpherical(s.get(), p);
      // The face straight above the eye covers the centre; the white point marks it.
      EXPECT_TRUE(near(pixel(CX + 3, CY + 3), kRed)) << pixel(CX + 3, CY + 3);
      EXPECT_TRUE(blockHas(CX, CY, {255, 255, 255}));
      // The face's edge (5 units aside at height 10) at its image radius.
      const double edge = ray * mapRadius(code, std::atan(0.5));
      EXPECT_TRUE(near(pixel(CX + int(edge) - 2, CY + 3), kRed)) << edge;
      EXPECT_TRUE(near(pixel(CX + int(edge) + 3, CY + 3), sky)) << edge;
      // The horizon circle has the ray's radius, in every direction.
      const int r = int(ray);
      const int inside[][2] = {{r - 2, 0}, {-(r - 2), 0}, {0, r - 2}, {0, -(r - 2)},
                               {int((r - 2) * 0.7071), int((r - 2) * 0.7071)}};
      for (auto& d : inside) EXPECT_TRUE(near(pixel(CX + d[0], CY + d[1]), sky)) << d[0] << "," << d[1];
      const int outside[][2] = {{r + 2, 0}, {-(r + 2), 0}, {0, r + 2}, {0, -(r + 2)},
                                {int((r + 3) * 0.7071), int((r + 3) * 0.7071)}};
      for (auto& d : outside)
        EXPECT_TRUE(near(pixel(CX + d[0], CY + d[1]), kBlack)) << d[0] << "," << d[1];
    }
  }
}

// A wall whose top zig-zags across eye height reaches the horizon several
// times: its clipped ring runs along the rim more than once and crosses
// itself. It covers the pixels that the same wall cut into convex pieces
// covers.
TEST_F(SceneDrawTest, AWallWhoseTopCrossesTheHorizonIsDrawnLikeItsConvexPieces) {
  const float y = 8, eye = 0;
  std::vector<float> xs, tops;
  for (int i = 0; i <= 8; i++) {
    xs.push_back(-30.0f + 7.5f * i);
    tops.push_back(eye + (i % 2 ? -2.0f : 4.0f));
  }
  std::vector<float> whole = {xs.front(), y, -10, xs.back(), y, -10};
  for (int i = 8; i >= 0; i--) whole.insert(whole.end(), {xs[i], y, tops[i]});
  auto redPixels = [](Groupe* g) {
    const Projection p = upView(kProjIsoaire, 200);
    drawSpherical(g, p);
    const std::vector<unsigned char> px = bq_test::readBackBytes(0, 0, W, H);
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 3) n += px[i] == 255 && px[i + 1] == 0 && px[i + 2] == 0;
    return n;
  };
  Scene one = newScene();
  const int f = addFace(*one, whole);
  setColor(*one, f, 1, 0, 0);
  ASSERT_EQ(one->contours[f].convex, 0);
  Scene pieces = newScene();
  for (int i = 0; i < 8; i++)
    setColor(*pieces, addFace(*pieces, {xs[i], y, -10, xs[i + 1], y, -10, xs[i + 1], y, tops[i + 1], xs[i], y, tops[i]}),
             1, 0, 0);
  const int split = redPixels(pieces.get());
  const int drawn = redPixels(one.get());
  ASSERT_GT(split, 500);
  EXPECT_NEAR(drawn, split, split * 0.02);
}

TEST_F(SceneDrawTest, HiddenSphericalViewPaintsNearFacesOverFarOnes) {
  struct Case {
    int code;
    bool tree;
    bool xray;
  } cases[] = {{kProjIsoaire, true, false},      {kProjStereographic, true, false},
               {kProjEquidistant, true, false},  {kProjOrthogonal, true, false},
               {kProjIsoaire, false, false},     {kProjIsoaire, true, true}};
  const Rgb sky = option(kSkyColor);
  const float xray = bqOptionsList[kXRayTransparency].fvalue;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " tree " << c.tree << " xray " << c.xray);
    Scene s = newScene();
    // The far face first, so that only the tree's order can put the near one on top.
    int far = addRoof(*s, -20, -20, 20, 20, 20);
    int nearFace = addRoof(*s, -2, -2, 2, 2, 5);
    setColor(*s, far, 0, 1, 0);
    setColor(*s, nearFace, 1, 0, 0);
    if (c.tree) buildTree(*s);
    Projection p = upView(c.code, 150);
    p.hidden = 1;
    p.xray = c.xray;
    drawSpherical(s.get(), p);
    const int between = int(150 * mapRadius(c.code, 33 * 0.0174533));
    const int beyond = int(150 * mapRadius(c.code, 60 * 0.0174533));
    if (!c.tree) {
      // Without a tree no face is drawn: the sky disc alone.
      EXPECT_TRUE(near(pixel(CX + 3, CY + 3), sky));
      EXPECT_TRUE(near(pixel(CX + between, CY + 3), sky));
      continue;
    }
    if (c.xray) {
      // Both faces show through each other over the sky.
      // Far green face over the sky, then the near red one.
      const float a = xray, u = 1 - xray;
      const float r1 = u * sky.r / 255.0f, g1 = a + u * sky.g / 255.0f, b1 = u * sky.b / 255.0f;
      auto byte = [](float v) { return int(std::lround(255 * v)); };
      Rgb expect{byte(a + u * r1), byte(u * g1), byte(u * b1)};
      EXPECT_TRUE(near(pixel(CX + 3, CY + 3), expect, 3)) << pixel(CX + 3, CY + 3) << " " << expect;
      continue;
    }
    EXPECT_TRUE(near(pixel(CX + 3, CY + 3), kRed)) << pixel(CX + 3, CY + 3);
    EXPECT_TRUE(near(pixel(CX + between, CY + 3), kGreen)) << pixel(CX + between, CY + 3);
    EXPECT_TRUE(near(pixel(CX + beyond, CY + 3), sky)) << pixel(CX + beyond, CY + 3);
  }
}

TEST_F(SceneDrawTest, StereographicElevationCircles) {
  const float ray = 200;
  Scene s = newScene();
  struct Case {
    bool sectors;
    float targetX;  // looking straight up only when 0
    bool circles;
  } cases[] = {{true, 0, true}, {false, 0, false}, {true, 0.5f, false}};
  bqSetOption(kVisionSectors, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sectors << " " << c.targetX);
    bqSetOption(kStereoSectors, c.sectors ? 1 : 0);
    Projection p = upView(kProjStereographic, ray);
    p.target[0] = c.targetX;
    drawSpherical(s.get(), p);
    // The 40 degree circle, along the diagonal (away from its label).
    const double r = std::cos(40 * 0.0174532) / (std::sin(40 * 0.0174532) + 1.0001) * ray;
    int grey = 0;
    for (int k = -2; k <= 2; ++k) {
      const int d = int((r + k) * 0.7071);
      if (near(pixel(CX + d, CY - d), {230, 230, 230}, 3)) ++grey;
    }
    EXPECT_EQ(grey > 0, c.circles);
  }
}

TEST_F(SceneDrawTest, SolarPathsChart) {
  const float ray = 200;
  Scene s = newScene();
  s->site.latitude = 45;
  Projection p = upView(kProjSolarPaths, ray);
  drawSpherical(s.get(), p);
  // The white meridian, north of the centre where no sun path goes.
  EXPECT_TRUE(blockHas(CX, CY + 100, {255, 255, 255}));
  EXPECT_TRUE(blockHas(CX, CY + 150, {255, 255, 255}));
  // The hour lines are green and mirrored about the meridian.
  auto px = bq_test::readBackBytes(CX - 200, CY - 200, 400, 400);
  int left = 0, right = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) {
      const unsigned char* q = &px[3 * (y * 400 + x)];
      if (q[0] < 30 && q[1] > 220 && q[2] < 30) (x < 200 ? left : right)++;
    }
  EXPECT_GT(left, 200);
  EXPECT_NEAR(left, right, left / 10);
  // The letter N above the disc in the highlight colour.
  auto top = bq_test::readBackBytes(CX - 10, CY + 200, 20, 20);
  const Rgb hilite = option(kHiliteColor);
  int letter = 0;
  for (size_t i = 0; i < top.size(); i += 3)
    if (near({top[i], top[i + 1], top[i + 2]}, hilite, 40)) ++letter;
  EXPECT_GT(letter, 5);
}

TEST_F(SceneDrawTest, SolarPathsBackgroundImage) {
  const std::string image = bq_test::dataDir() + "image/quad.gif";
  // A file that is there but is no image, and one that is not there.
  const std::string notImage = bq_test::dataDir() + "scenes/cube.urb";
  const std::string missing = bq_test::dataDir() + "image/no-such-background.png";
  struct Case {
    const char* path;
    bool shown;
    bool told;  // an image named that cannot be read is reported
  } cases[] = {{image.c_str(), true, false},   {"abc", false, false},           {nullptr, false, false},
               {notImage.c_str(), false, true}, {missing.c_str(), false, true}};
  ASSERT_GT(localLoadStrings((bq_test::appTree() + "Annexes/locale/ls_EN.txt").c_str()), 0);
  Scene s = newScene();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path ? c.path : "null");
    testing::internal::CaptureStderr();
    setSolarPathsFisheyeImage(image.c_str(), 0, 0, 100);
    bq_test::RecordingBQGuard guard;
    setSolarPathsFisheyeImage(c.path, 0, 0, 100);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(solarPathsFisheyeImage.image != nullptr, c.shown);
    std::vector<bq_test::RecordedMessage> expected;
    if (c.told) {
      char text[1024];
      snprintf(text, sizeof text, getLS("lsk_view_bg_1", true), c.path);
      expected.push_back({"error", text});
      EXPECT_NE(std::string(text).find(c.path), std::string::npos);
    }
    EXPECT_EQ(guard.bq.messages, expected);
    Projection p = upView(kProjSolarPaths, 200);
    drawSpherical(s.get(), p);
    // The 2 x 2 image scaled by 100, centred: red top left, blue bottom left.
    const Rgb topLeft = pixel(CX - 50, CY + 50), bottomLeft = pixel(CX - 50, CY - 50);
    if (c.shown) {
      EXPECT_TRUE(near(topLeft, kRed, 40)) << topLeft;
      EXPECT_TRUE(near(bottomLeft, {0, 0, 255}, 40)) << bottomLeft;
    } else {
      EXPECT_TRUE(near(topLeft, option(kSkyColor))) << topLeft;
    }
  }
  // The same path again only moves the image.
  setSolarPathsFisheyeImage(image.c_str(), 0, 0, 100);
  dazImage* first = solarPathsFisheyeImage.image;
  setSolarPathsFisheyeImage(image.c_str(), 7, 8, 50);
  EXPECT_EQ(solarPathsFisheyeImage.image, first);
  EXPECT_EQ(solarPathsFisheyeImage.x, 7);
  EXPECT_EQ(solarPathsFisheyeImage.y, 8);
  EXPECT_FLOAT_EQ(solarPathsFisheyeImage.scale, 50);
  localCleanStrings();
}

// ---- Parallel and perspective views ----

struct ModeCase {
  const char* name;
  int code;
  bool hidden, xray;
  float opacity;
  Rgb centre;  // expected at the middle of the face
  int tol;
};

TEST_F(SceneDrawTest, ParallelAndPerspectiveModes) {
  const float xray = bqOptionsList[kXRayTransparency].fvalue;
  const int xr = int(std::lround(255 * xray));
  const ModeCase cases[] = {
      {"wireframe", kProjParallel, false, false, 1, kBlack, 0},
      {"hidden", kProjParallel, true, false, 1, kRed, 1},
      {"opacity 0.991 is opaque", kProjParallel, true, false, 0.991f, kRed, 0},
      {"opacity 0.99 is translucent", kProjParallel, true, false, 0.99f, {252, 0, 0}, 1},
      {"opacity 0.5", kProjParallel, true, false, 0.5f, {128, 0, 0}, 1},
      {"x-ray", kProjParallel, true, true, 1, {xr, 0, 0}, 1},
      {"perspective hidden", kProjPerspective, true, false, 1, kRed, 1},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s = newScene();
    int f = addRoof(*s, -10, -10, 10, 10, 0);
    setColor(*s, f, 1, 0, 0);
    s->contours[f].props.opacity = c.opacity;
    Projection p = *bqGetDefaultProjection(c.code);
    p.scale = 5;
    p.distance = -100;
    p.hidden = c.hidden;
    p.xray = c.xray;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glProjectionToGL(s.get(), &p, W, H, 0, 0);
    glDrawGroupe(s.get(), &p, false);
    EXPECT_TRUE(near(pixel(CX + 7, CY + 5), c.centre, c.tol)) << pixel(CX + 7, CY + 5);
    // Outside the face nothing is drawn.
    EXPECT_TRUE(near(pixel(5, 5), kBlack, 0));
    if (c.code == kProjParallel && !c.hidden) {
      // The outline lies at 10 units = 50 pixels from the centre.
      EXPECT_TRUE(blockHas(CX + 50, CY + 20, option(kBorderColor)) ||
                  blockHas(CX + 51, CY + 20, option(kBorderColor)));
    }
  }
}

TEST_F(SceneDrawTest, TranslucentFacesShowWhatLiesBehind) {
  // An opaque green floor under a half-transparent red roof: seen from above
  // the roof blends over the floor whatever the face order.
  for (bool roofFirst : {true, false}) {
    SCOPED_TRACE(roofFirst);
    Scene s = newScene();
    int roof = -1, floor = -1;
    if (roofFirst) roof = addRoof(*s, -10, -10, 10, 10, 5);
    floor = addRoof(*s, -10, -10, 10, 10, 0);
    if (!roofFirst) roof = addRoof(*s, -10, -10, 10, 10, 5);
    setColor(*s, roof, 1, 0, 0);
    setColor(*s, floor, 0, 1, 0);
    s->contours[roof].props.opacity = 0.5f;
    Projection p = *bqGetDefaultProjection(kProjParallel);
    p.scale = 5;
    p.hidden = 1;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glProjectionToGL(s.get(), &p, W, H, 0, 0);
    glDrawGroupe(s.get(), &p, false);
    EXPECT_TRUE(near(pixel(CX + 7, CY + 5), {128, 128, 0}, 2)) << pixel(CX + 7, CY + 5);
  }
}

TEST_F(SceneDrawTest, ConcaveAndTexturedFaces) {
  // An L-shaped face: its notch stays empty.
  {
    Scene s = newScene();
    int f = addFace(*s, {-10, -10, 0, 10, -10, 0, 10, 0, 0, 0, 0, 0, 0, 10, 0, -10, 10, 0});
    setColor(*s, f, 1, 0, 0);
    ASSERT_FALSE(s->contours[f].convex);
    Projection p = *bqGetDefaultProjection(kProjParallel);
    p.scale = 5;
    p.hidden = 1;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glProjectionToGL(s.get(), &p, W, H, 0, 0);
    glDrawGroupe(s.get(), &p, false);
    EXPECT_TRUE(near(pixel(CX - 25, CY - 25), kRed)) << pixel(CX - 25, CY - 25);
    EXPECT_TRUE(near(pixel(CX + 25, CY - 25), kRed));
    EXPECT_TRUE(near(pixel(CX - 25, CY + 25), kRed));
    EXPECT_TRUE(near(pixel(CX + 25, CY + 25), kBlack, 0)) << pixel(CX + 25, CY + 25);
  }
  // A textured square shows its image (2 x 2: blue bottom left, white bottom right).
  for (int textures : {1, 0}) {
    SCOPED_TRACE(textures);
    bqSetOption(kTexturesOn, textures);
    Scene s = newScene();
    const float pts[] = {-10, -10, 0, 10, -10, 0, 10, 10, 0, -10, 10, 0};
    const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
    testing::internal::CaptureStderr();
    int f = s->addImage((bq_test::dataDir() + "image/quad.gif").c_str(), pts, uv, 4);
    testing::internal::GetCapturedStderr();
    ASSERT_GE(f, 0);
    ASSERT_NE(s->contours[f].texture, nullptr);
    setColor(*s, f, 1, 1, 1);
    Projection p = *bqGetDefaultProjection(kProjParallel);
    p.scale = 5;
    p.hidden = 1;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glProjectionToGL(s.get(), &p, W, H, 0, 0);
    glDrawGroupe(s.get(), &p, false);
    const Rgb bl = pixel(CX - 25, CY - 25);
    const Rgb want = textures ? Rgb{0, 0, 255} : Rgb{255, 255, 255};
    EXPECT_TRUE(near(bl, want, textures ? 30 : 1)) << bl;
    glDisable(GL_TEXTURE_2D);
  }
}

TEST_F(SceneDrawTest, GroundGrid) {
  struct Case {
    float step;
    bool lines;
  } cases[] = {{2.0f, false}, {2.9f, false}, {3.0f, true}, {10.0f, true}};
  bqSetOption(kGrilleOn, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    bqSetOption(kPasGrille, c.step);
    Scene s = newScene();
    addRoof(*s, -10, -10, 10, 10, 0);
    Projection p = *bqGetDefaultProjection(kProjParallel);
    p.scale = 5;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glProjectionToGL(s.get(), &p, W, H, 0, 0);
    glDrawGroupe(s.get(), &p, false);
    // Grid pixels on a row beyond the face.
    auto row = bq_test::readBackBytes(0, CY + 55, W, 1);
    int grid = 0;
    for (int x = 0; x < W; ++x)
      if (near({row[3 * x], row[3 * x + 1], row[3 * x + 2]}, {204, 204, 255})) ++grid;
    EXPECT_EQ(grid > 0, c.lines) << grid;
  }
}

TEST_F(SceneDrawTest, SunShadows) {
  // A roof floating 10 units over the ground; the sun 45 degrees up towards
  // +x casts its shadow 10 units towards -x.
  struct Case {
    float sun[3];
    bool drawn;
  } cases[] = {{{0.7071f, 0, 0.7071f}, true}, {{0.7071f, 0, -0.7071f}, false}, {{1, 0, 0}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sun[2]);
    Scene s = newScene();
    addRoof(*s, -40, -40, 40, 40, 0);
    addRoof(*s, -5, -5, 5, 5, 10);
    // The other winding too: shadows must not depend on how a face was given.
    addFace(*s, {20, 20, 10, 20, 30, 10, 30, 30, 10, 30, 20, 10});
    std::memcpy(dirSoleil.dir, c.sun, sizeof c.sun);
    dirSoleil.valid = 1;
    Projection p = *bqGetDefaultProjection(kProjParallel);
    p.scale = 5;
    p.shading = 1;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glProjectionToGL(s.get(), &p, W, H, 0, 0);
    glDrawGroupe(s.get(), &p, false);
    auto lum = [](Rgb c) { return c.r + c.g + c.b; };
    const Rgb lit = pixel(CX + 5 * 10, CY - 5 * 20);    // (10, -20): open ground
    const Rgb shade = pixel(CX - 5 * 10, CY);           // (-10, 0): under the roof's shadow
    const Rgb shade2 = pixel(CX + 5 * 15, CY + 5 * 25);  // (15, 25): under the second roof
    const Rgb roof = pixel(CX, CY + 10);
    if (!c.drawn) {
      EXPECT_EQ(lum(lit) + lum(shade) + lum(roof), 0) << "nothing at all, not even the floor";
      continue;
    }
    EXPECT_GT(lum(lit), 0);
    EXPECT_LT(lum(shade) + 30, lum(lit)) << shade << " " << lit;
    EXPECT_LT(lum(shade2) + 30, lum(lit)) << shade2 << " " << lit;
    EXPECT_GT(lum(roof), lum(shade) + 30) << roof;
  }
  dirSoleil.valid = 0;
}

int resultsDrawn = 0, elementsDrawn = 0;

TEST_F(SceneDrawTest, ResultsAndElementsStepsOfEachMode) {
  // The results step paints the current computation's results over filled
  // faces only; elements are drawn last, except in the shading view.
  struct Case {
    const char* name;
    bool hidden, xray, shading, sunUp, elements, current;
    int results, drawnElements;
  } cases[] = {
      {"wireframe", false, false, false, true, true, true, 0, 1},
      {"hidden", true, false, false, true, true, true, 1, 1},
      {"x-ray", true, true, false, true, true, true, 1, 1},
      {"shading", false, false, true, true, true, true, 1, 0},
      {"shading, sun down", false, false, true, false, true, true, 0, 0},
      {"no current computation", true, false, false, true, true, false, 0, 1},
      {"elements not asked", true, false, false, true, false, true, 1, 0},
  };
  glDrawResultsFn = [](Calcul*) { ++resultsDrawn; };
  glDrawElementsFn = [] { ++elementsDrawn; };
  Calcul* current = reinterpret_cast<Calcul*>(&resultsDrawn);  // never dereferenced here
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s = newScene();
    addRoof(*s, -10, -10, 10, 10, 0);
    Projection p = *bqGetDefaultProjection(kProjParallel);
    p.hidden = c.hidden;
    p.xray = c.xray;
    p.shading = c.shading;
    dirSoleil.valid = 1;
    const float up[3] = {0, 0.6f, 0.8f}, down[3] = {0, 0.6f, -0.8f};
    std::memcpy(dirSoleil.dir, c.sunUp ? up : down, sizeof up);
    curCalcul = c.current ? current : nullptr;
    resultsDrawn = elementsDrawn = 0;
    glProjectionToGL(s.get(), &p, W, H, 0, 0);
    glDrawGroupe(s.get(), &p, c.elements);
    EXPECT_EQ(resultsDrawn, c.results);
    EXPECT_EQ(elementsDrawn, c.drawnElements);
  }
  // The elements option turns them off.
  bqSetOption(kElementsOn, 0);
  elementsDrawn = 0;
  Scene s = newScene();
  Projection p = *bqGetDefaultProjection(kProjParallel);
  glDrawGroupe(s.get(), &p, true);
  EXPECT_EQ(elementsDrawn, 0);
  curCalcul = nullptr;
  glDrawResultsFn = nullptr;
  glDrawElementsFn = nullptr;
  dirSoleil.valid = 0;
}

TEST_F(SceneDrawTest, EdgeLinesReplaceFaceOutlines) {
  for (bool edges : {false, true}) {
    SCOPED_TRACE(edges);
    Scene s = newScene();
    addRoof(*s, -10, -10, 10, 10, 0);
    if (edges) {
      // One edge line along the square's diagonal.
      s->edges = static_cast<float*>(std::malloc(6 * sizeof(float)));
      const float line[6] = {-10, -10, 0, 10, 10, 0};
      std::memcpy(s->edges, line, sizeof line);
      s->nbEdges = 1;
    }
    Projection p = *bqGetDefaultProjection(kProjParallel);
    p.scale = 5;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glProjectionToGL(s.get(), &p, W, H, 0, 0);
    glDrawGroupe(s.get(), &p, false);
    const Rgb border = option(kBorderColor);
    EXPECT_EQ(blockHas(CX + 25, CY + 25, border) || blockHas(CX + 26, CY + 26, border), edges);
    EXPECT_EQ(blockHas(CX + 50, CY + 20, border) || blockHas(CX + 51, CY + 20, border), !edges);
  }
}

// ---- Overlay and thumbnails ----

TEST_F(SceneDrawTest, OverlayBandTextAndNorthArrow) {
  struct Case {
    int code;
    bool arrow;
    int band;
  } cases[] = {{kProjParallel, true, 55}, {kProjPerspective, true, 55}, {kProjIsoaire, false, 55},
               {kProjSolarPaths, false, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Projection p = *bqGetDefaultProjection(c.code);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawProjectionInfos(nullptr, &p, W, H);
    // The band fades from the legend colour (alpha 0.8) on the left.
    const Rgb bg = option(kLegendBgColor);
    const Rgb left = pixel(0, c.band - 2);
    EXPECT_TRUE(near(left, {bg.r * 8 / 10, bg.g * 8 / 10, bg.b * 8 / 10}, 3)) << left;
    EXPECT_TRUE(near(pixel(0, c.band + 2), kBlack, 0));
    // Text in the band: dark pixels on the left half of the first line.
    auto line = bq_test::readBackBytes(5, c.band - 14, 200, 12);
    int dark = 0;
    for (size_t i = 0; i < line.size(); i += 3)
      if (line[i] + line[i + 1] + line[i + 2] < 150) ++dark;
    EXPECT_GT(dark, 20);
    // The arrow's yellow tip.
    auto arrow = bq_test::readBackBytes(W - 30, 5, 30, 30);
    int yellow = 0;
    for (size_t i = 0; i < arrow.size(); i += 3)
      if (arrow[i] > 150 && arrow[i + 1] > 150 && arrow[i + 2] < 120) ++yellow;
    EXPECT_EQ(yellow > 0, c.arrow);
  }
}

TEST_F(SceneDrawTest, ThumbnailRowsFromTheTop) {
  Scene s = newScene();
  addRoof(*s, 0, 0, 100, 100, 0);
  addRoof(*s, 5, 80, 15, 90, 0);  // a small square near the top left
  const int w = 64, h = 48;
  std::vector<unsigned char> out(w * h * 3, 7);
  glVignetteGroupe(s.get(), w, h, out.data());
  auto at = [&](int row, int col) {
    const unsigned char* q = &out[3 * (row * w + col)];
    return Rgb{q[0], q[1], q[2]};
  };
  EXPECT_TRUE(near(at(h / 2, w / 2), {255, 255, 77}, 1)) << at(h / 2, w / 2);
  auto darkIn = [&](int r0, int r1, int c0, int c1) {
    int n = 0;
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) n += at(r, c).r < 60;
    return n;
  };
  // The scene fills the width (scale 0.47): the small square lies in rows
  // 5 to 10 from the top, columns 10 to 16; nothing at its mirror image.
  EXPECT_GT(darkIn(4, 11, 10, 16), 4);
  EXPECT_EQ(darkIn(36, 43, 10, 16), 0);
  // The big square's outline frames the image.
  EXPECT_GT(darkIn(0, h - 1, 8, 9), 10);
}

}  // namespace


// ---- The shaded ground ----

namespace {

struct Block {
  float x0, y0, x1, y1, h;
};

void addBlock(Groupe& g, const Block& b, bool bottom) {
  addRoof(g, b.x0, b.y0, b.x1, b.y1, b.h);
  addFace(g, {b.x0, b.y0, 0, b.x1, b.y0, 0, b.x1, b.y0, b.h, b.x0, b.y0, b.h});
  addFace(g, {b.x1, b.y0, 0, b.x1, b.y1, 0, b.x1, b.y1, b.h, b.x1, b.y0, b.h});
  addFace(g, {b.x1, b.y1, 0, b.x0, b.y1, 0, b.x0, b.y1, b.h, b.x1, b.y1, b.h});
  addFace(g, {b.x0, b.y1, 0, b.x0, b.y0, 0, b.x0, b.y0, b.h, b.x0, b.y1, b.h});
  if (bottom) addRoof(g, b.x0, b.y0, b.x1, b.y1, 0);
}

// Whether the ray from p along d (t > 0) passes through the block's box.
bool rayHitsBlock(const double* p, const double* d, const Block& b) {
  const double lo[3] = {b.x0, b.y0, 0}, hi[3] = {b.x1, b.y1, b.h};
  double t0 = 1e-6, t1 = 1e30;
  for (int k = 0; k < 3; k++) {
    if (std::fabs(d[k]) < 1e-12) {
      if (p[k] < lo[k] || p[k] > hi[k]) return false;
      continue;
    }
    double a = (lo[k] - p[k]) / d[k], c = (hi[k] - p[k]) / d[k];
    if (a > c) std::swap(a, c);
    t0 = std::max(t0, a);
    t1 = std::min(t1, c);
  }
  return t0 <= t1;
}

}  // namespace

// A flat ground in the sun is drawn in one tone where the sun reaches it and
// one tone in the blocks' shadows, wherever the shadows fall: every ground
// point is classed by a ray of its own towards the sun (and left out when a
// block hides it from the viewer or when it lies near a shadow's edge), and
// its pixel read back. The ground as drawn by the program: a convex face, the
// same given clockwise, a concave one (tessellated), blocks with bottoms in
// the ground's plane, seen from above, tilted and close.
TEST_F(SceneDrawTest, AShadedFlatGroundHasOneToneInTheSunAndOneInTheShadows) {
  const Block blocks[] = {{-60, -40, -20, 40, 30}, {30, -20, 80, 20, 50}};
  const std::vector<float> square = {-200, -200, 0, 200, -200, 0, 200, 200, 0, -200, 200, 0};
  const std::vector<float> clockwise = {-200, -200, 0, -200, 200, 0, 200, 200, 0, 200, -200, 0};
  const std::vector<float> notched = {-200, -200, 0, 200, -200, 0, 200, 200, 0, 0, 150, 0, -200, 200, 0};
  struct Case {
    const char* name;
    const std::vector<float>* ground;
    bool bottoms;
    float xRotation, scale;
  } cases[] = {{"from above", &square, false, 0, 1.1f},
               {"tilted", &square, false, 50, 1.1f},
               {"given clockwise", &clockwise, false, 50, 1.1f},
               {"concave", &notched, false, 50, 1.1f},
               {"concave from above", &notched, false, 0, 1.1f},
               {"blocks with bottoms", &square, true, 50, 1.1f},
               {"close", &square, false, 50, 3.0f}};
  // Three suns of one afternoon, from the south-west round to the west.
  const double suns[][3] = {{0.5, 0.3, 0.81}, {0.6, 0.1, 0.79}, {0.7, -0.2, 0.68}};
  auto lum = [](Rgb c) { return c.r + c.g + c.b; };
  std::map<std::pair<float, float>, Rgb> tones;  // sunny tone by view
  for (const Case& c : cases) {
    for (const auto& sunIn : suns) {
      SCOPED_TRACE(std::string(c.name) + ", sun x " + std::to_string(sunIn[0]));
      Scene s = newScene(32);
      addFace(*s, *c.ground);
      for (const Block& b : blocks) addBlock(*s, b, c.bottoms);
      const double n = std::sqrt(sunIn[0] * sunIn[0] + sunIn[1] * sunIn[1] + sunIn[2] * sunIn[2]);
      const double sun[3] = {sunIn[0] / n, sunIn[1] / n, sunIn[2] / n};
      for (int k = 0; k < 3; k++) dirSoleil.dir[k] = float(sun[k]);
      dirSoleil.valid = 1;
      const ViewMatrices m = drawShadedView(s.get(), c.scale, c.xRotation);
      // Towards the viewer, in the scene: the view's z axis.
      double eye[3] = {m.model[2], m.model[6], m.model[10]};
      const double e = std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
      for (double& v : eye) v /= e;
      const std::vector<unsigned char> px = bq_test::readBackBytes(0, 0, W, H);
      std::vector<Rgb> lit, shade;
      for (double x = -185; x <= 185; x += 4) {
        for (double y = -185; y <= 185; y += 4) {
          if (c.ground == &notched && y > 100) continue;  // the notch
          const double g[3] = {x, y, 0};
          auto shadowed = [&](double dx, double dy) {
            const double q[3] = {x + dx, y + dy, 0};
            for (const Block& b : blocks)
              if (rayHitsBlock(q, sun, b)) return true;
            return false;
          };
          const bool in = shadowed(0, 0);
          bool edge = false;
          for (double dx : {-3.0, 3.0})
            for (double dy : {-3.0, 3.0}) edge = edge || shadowed(dx, dy) != in;
          bool hidden = false, close = false;
          for (const Block& b : blocks) {
            // Hidden, or drawn over by the block's outline on its silhouette.
            const Block wider = {b.x0 - 2, b.y0 - 2, b.x1 + 2, b.y1 + 2, b.h + 2};
            hidden = hidden || rayHitsBlock(g, eye, wider);
            close = close || (x > b.x0 - 4 && x < b.x1 + 4 && y > b.y0 - 4 && y < b.y1 + 4);
          }
          if (edge || hidden || close) continue;
          double screen[2];
          m.project(g, screen);
          const int ix = int(std::lround(screen[0])), iy = int(std::lround(screen[1]));
          if (ix < 2 || iy < 2 || ix >= W - 2 || iy >= H - 2) continue;
          const unsigned char* q = &px[3 * (size_t(iy) * W + ix)];
          (in ? shade : lit).push_back({q[0], q[1], q[2]});
        }
      }
      ASSERT_GT(lit.size(), 100u);
      ASSERT_GT(shade.size(), 5u);
      int litOff = 0, shadeOff = 0;
      for (const Rgb& v : lit) litOff += !near(v, lit[0], 3);
      for (const Rgb& v : shade) shadeOff += !near(v, shade[0], 3);
      EXPECT_EQ(litOff, 0) << "of " << lit.size() << " sunny ground pixels, tone " << lit[0];
      EXPECT_EQ(shadeOff, 0) << "of " << shade.size() << " shadowed ground pixels, tone " << shade[0];
      EXPECT_GT(lum(lit[0]), lum(shade[0]) + 30) << lit[0] << " " << shade[0];
      // The ground's tone depends on the view alone, not on the other faces
      // of the scene nor on how the ground was given.
      const std::pair<float, float> view = {c.xRotation, c.scale};
      if (!tones.count(view)) tones[view] = lit[0];
      EXPECT_TRUE(near(lit[0], tones[view], 3)) << lit[0] << " where the plain ground is " << tones[view];
    }
  }
  dirSoleil.valid = 0;
}
