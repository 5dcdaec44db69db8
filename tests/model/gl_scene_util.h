// Shared set-up of the scene-drawing tests: the drawing module started in the
// test window with default options, small scenes, and pixel look-ups.
#pragma once

#include <gtest/gtest.h>

#include <FL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/options.h"
#include "model/bsp.h"
#include "model/gl_draw.h"
#include "model/scene.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/test_env.h"
#include "toolkit/daz_draw.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_image.h"

namespace gl_test {

constexpr int W = bq_test::kGlWidth;
constexpr int H = bq_test::kGlHeight;

// The drawing module started as the program starts it, options at their defaults.
class SceneDrawTest : public bq_test::GlTest {
 protected:
  void SetUp() override {
    bq_test::GlTest::SetUp();
    optionsInit();
    daz_set_app_dir(bq_test::appTree().c_str());
    testing::internal::CaptureStdout();
    glInitDrawing();
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    setSolarPathsFisheyeImage(nullptr, 0, 0, 1);
    glStopDrawing();
    daz_drawing_clean();
    daz_image_clean();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    bq_test::GlTest::TearDown();
  }
};

struct Rgb {
  int r, g, b;
};

inline Rgb pixel(int x, int y) {
  auto px = bq_test::readBackBytes(x, y, 1, 1);
  return {px[0], px[1], px[2]};
}

inline bool near(Rgb a, Rgb b, int tol = 2) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

inline Rgb bytes(const float* c) {
  return {int(std::lround(c[0] * 255)), int(std::lround(c[1] * 255)), int(std::lround(c[2] * 255))};
}

inline std::ostream& operator<<(std::ostream& o, Rgb c) {
  return o << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// How the last drawing projected the scene on the screen (gluProject's
// arguments).
struct ViewMatrices {
  GLdouble model[16], proj[16];
  GLint viewport[4];
  // The screen point of a scene point.
  void project(const double* p, double* screen) const {
    GLdouble z;
    gluProject(p[0], p[1], p[2], model, proj, viewport, &screen[0], &screen[1], &z);
  }
};

// The scene drawn lit by the sun (dirSoleil, set by the caller) with its
// shadows, hidden faces removed, as the view draws it, on a dark grey
// background, in the parallel view of that scale turned by 30 degrees about
// z and tilted by `xRotation`; the matrices it was drawn with.
inline ViewMatrices drawShadedView(Groupe* scene, float scale, float xRotation) {
  Projection p = *bqGetDefaultProjection(kProjParallel);
  p.scale = scale;
  p.target[0] = xRotation;
  p.pv[0] = 30;
  p.hidden = 1;
  p.shading = 1;
  glClearColor(0.3f, 0.3f, 0.3f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glProjectionToGL(scene, &p, W, H, 0, 0);
  glDrawGroupe(scene, &p, false);
  glClearColor(0, 0, 0, 1);
  ViewMatrices m;
  glGetDoublev(GL_MODELVIEW_MATRIX, m.model);
  glGetDoublev(GL_PROJECTION_MATRIX, m.proj);
  glGetIntegerv(GL_VIEWPORT, m.viewport);
  return m;
}

// Scenes are built outside the slot table and freed with the test.
using Scene = std::unique_ptr<Groupe>;

inline Scene newScene(int n = 16) {
  testing::internal::CaptureStdout();
  Scene s(new Groupe(n));
  testing::internal::GetCapturedStdout();
  return s;
}

// Adds a face of distinct points (x, y, z triples); its index.
inline int addFace(Groupe& g, std::vector<float> pts) {
  int i = g.addContour(pts.data(), int(pts.size() / 3), true);
  EXPECT_GE(i, 0);
  return i;
}

// Horizontal rectangle at height z.
inline int addRoof(Groupe& g, float x0, float y0, float x1, float y1, float z) {
  return addFace(g, {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z});
}

// A building on the ground ring (x y pairs): a roof tilting up towards +x,
// h high at x = 0, and a wall on each side of the ring.
inline void addRingBuilding(Groupe& g, const std::vector<float>& ring, float h) {
  const int n = int(ring.size() / 2);
  std::vector<float> roof;
  for (int k = 0; k < n; ++k) roof.insert(roof.end(), {ring[2 * k], ring[2 * k + 1], h + 0.1f * ring[2 * k]});
  addFace(g, roof);
  for (int k = 0; k < n; ++k) {
    const float* a = &ring[2 * k];
    const float* b = &ring[2 * ((k + 1) % n)];
    addFace(g, {a[0], a[1], 0, b[0], b[1], 0, b[0], b[1], h + 0.1f * b[0], a[0], a[1], h + 0.1f * a[0]});
  }
}

// A flat-roofed box building over x0 y0 x1 y1, h high: four walls from the
// ground and the roof.
inline void addBlockBuilding(Groupe& g, float x0, float y0, float x1, float y1, float h) {
  addFace(g, {x0, y0, 0, x1, y0, 0, x1, y0, h, x0, y0, h});
  addFace(g, {x1, y0, 0, x1, y1, 0, x1, y1, h, x1, y0, h});
  addFace(g, {x1, y1, 0, x0, y1, 0, x0, y1, h, x1, y1, h});
  addFace(g, {x0, y1, 0, x0, y0, 0, x0, y0, h, x0, y1, h});
  addRoof(g, x0, y0, x1, y1, h);
}

// Numbers from 0 to 1, the same on every run.
class Random {
 public:
  explicit Random(unsigned seed) : state_(seed) {}
  float operator()() {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) / 16777216.0f;
  }

 private:
  unsigned state_;
};

// Box buildings on a grid of side x side 30-unit blocks and 12-unit
// streets, 6 to 40 high, walls and roofs from the ground up (no ground
// face), as the benchmark cities stand them; `seed` picks the sizes.
inline Scene blockCity(int side, unsigned seed) {
  Scene s = newScene(5 * side * side);
  Random next(seed);
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      const float x0 = 42.0f * float(i), y0 = 42.0f * float(j);
      const float x1 = x0 + 30 - 6 * next(), y1 = y0 + 30 - 6 * next(), h = 6 + 34 * next();
      addBlockBuilding(*s, x0, y0, x1, y1, h);
    }
  return s;
}

inline void setColor(Groupe& g, int face, float r, float gr, float b) {
  float* c = g.contours[face].props.color;
  c[0] = r;
  c[1] = gr;
  c[2] = b;
}

inline void buildTree(Groupe& g) {
  testing::internal::CaptureStdout();
  bspTreeCreate(&g);
  testing::internal::GetCapturedStdout();
}

// Towards each of the four axes from the origin: gabled walls 5 units out,
// from the ground to 10 at their ends and 14 in the middle (outlines the
// skyline does not take: only plain four-cornered walls raise it), with a
// gap between u = -1 and 1 above a wall 3 high or none, and a tower 60
// units behind them, 40 high, or none. The gap shows the tower above the
// low wall only, away from the rim.
inline Scene gables(bool gap, bool tower) {
  Scene s = newScene(48);
  const float axes[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
  for (const auto& d : axes) {
    // (u across, v out, z) to the world.
    auto at = [&d](std::vector<float> uvz) {
      std::vector<float> xyz;
      for (size_t k = 0; k < uvz.size(); k += 3) {
        xyz.push_back(uvz[k] * d[1] + uvz[k + 1] * d[0]);
        xyz.push_back(-uvz[k] * d[0] + uvz[k + 1] * d[1]);
        xyz.push_back(uvz[k + 2]);
      }
      return xyz;
    };
    if (gap) {
      addFace(*s, at({-30, 5, 0, -1, 5, 0, -1, 5, 14, -15, 5, 12, -30, 5, 10}));
      addFace(*s, at({1, 5, 0, 30, 5, 0, 30, 5, 10, 15, 5, 12, 1, 5, 14}));
      addFace(*s, at({-1, 5, 0, 1, 5, 0, 1, 5, 3, -1, 5, 3}));
    } else {
      addFace(*s, at({-30, 5, 0, 30, 5, 0, 30, 5, 10, 0, 5, 14, -30, 5, 10}));
    }
    if (!tower) continue;
    // The tower's four walls and roof.
    const float u0 = -3, u1 = 3, v0 = 60, v1 = 66, h = 40;
    addFace(*s, at({u0, v0, 0, u1, v0, 0, u1, v0, h, u0, v0, h}));
    addFace(*s, at({u1, v0, 0, u1, v1, 0, u1, v1, h, u1, v0, h}));
    addFace(*s, at({u1, v1, 0, u0, v1, 0, u0, v1, h, u1, v1, h}));
    addFace(*s, at({u0, v1, 0, u0, v0, 0, u0, v0, h, u0, v1, h}));
    addFace(*s, at({u0, v0, h, u1, v0, h, u1, v1, h, u0, v1, h}));
  }
  return s;
}

// A spherical view from `eye` looking straight up.
inline Projection upView(int code, float ray, float x = 0, float y = 0, float z = 0) {
  Projection p = *bqGetDefaultProjection(code);
  p.pv[0] = x;
  p.pv[1] = y;
  p.pv[2] = z;
  p.target[0] = x;
  p.target[1] = y;
  p.target[2] = z + 1;
  p.scale = ray;
  return p;
}

}  // namespace gl_test
