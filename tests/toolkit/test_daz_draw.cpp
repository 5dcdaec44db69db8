// gtest first: X11's headers define macros (None, Bool) that gtest's names use.
#include <gtest/gtest.h>
// clang-format off
#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/gl.h>
#include <FL/x.H>
// clang-format on

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/gl_fixture.h"
#include "toolkit/daz_draw.h"

namespace {

using bq_test::GlTest;

class DrawTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    testing::internal::CaptureStdout();
    daz_drawing_init();
    testing::internal::GetCapturedStdout();
    glEnableClientState(GL_VERTEX_ARRAY);
    glColor4f(1, 1, 1, 1);
  }
  void TearDown() override {
    glDisableClientState(GL_VERTEX_ARRAY);
    testing::internal::CaptureStdout();
    daz_drawing_clean();
    testing::internal::GetCapturedStdout();
    GlTest::TearDown();
  }
  // Red byte of one pixel, and the number of lit pixels (red > 0) in a zone.
  static int red(int x, int y) { return bq_test::readBackBytes(x, y, 1, 1)[0]; }
  static int lit(int x, int y, int w, int h) {
    const auto px = bq_test::readBackBytes(x, y, w, h);
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 3) n += px[i] > 0;
    return n;
  }
};

// ---- Arc points ----

struct ArcCase {
  float a1, a2;
  int step;
  int count;
};

class ArcPoints : public ::testing::TestWithParam<ArcCase> {};

// The exact end points, the table points between them, and every point on
// the ellipse whatever the angles (negative, past 360, through 360).
TEST_P(ArcPoints, CountsAndPositions) {
  const ArcCase c = GetParam();
  EXPECT_EQ(daz_ellipse_points_count(c.a1, c.a2, c.step), c.count);
  std::vector<float> xy(2 * c.count + 8, 12345.0f), xyz(3 * c.count + 8, 12345.0f);
  ASSERT_EQ(get_ellipse_points(xy.data(), 20.0f, 10.0f, 100.0f, 50.0f, c.a1, c.a2, c.step), c.count);
  ASSERT_EQ(get_ellipse_points(xyz.data(), 20.0f, 10.0f, 100.0f, 50.0f, 7.0f, c.a1, c.a2, c.step),
            c.count);
  EXPECT_EQ(xy[2 * c.count], 12345.0f);  // nothing written past the count
  for (int i = 0; i < c.count; ++i) {
    const float dx = (xy[2 * i] - 100.0f) / 20.0f, dy = (xy[2 * i + 1] - 50.0f) / 10.0f;
    EXPECT_NEAR(dx * dx + dy * dy, 1.0f, 1e-4f) << i;
    EXPECT_FLOAT_EQ(xyz[3 * i], xy[2 * i]);
    EXPECT_FLOAT_EQ(xyz[3 * i + 1], xy[2 * i + 1]);
    EXPECT_FLOAT_EQ(xyz[3 * i + 2], 7.0f);
  }
  const double r = 0.0174532;
  EXPECT_NEAR(xy[0], 100.0 + 20.0 * std::cos(c.a1 * r), 1e-3);
  EXPECT_NEAR(xy[1], 50.0 + 10.0 * std::sin(c.a1 * r), 1e-3);
  EXPECT_NEAR(xy[2 * c.count - 2], 100.0 + 20.0 * std::cos(c.a2 * r), 1e-3);
  EXPECT_NEAR(xy[2 * c.count - 1], 50.0 + 10.0 * std::sin(c.a2 * r), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Angles, ArcPoints,
    ::testing::Values(ArcCase{350, 10, 1, 22},      // 351..359 and 0..10 between the ends
                      ArcCase{0, 0, 1, 2},          // both at 0
                      ArcCase{0, 360, 1, 362},      // full circle
                      ArcCase{0, 360, 0, 362},      // step 0 means 1
                      ArcCase{0, 360, -5, 362},     // so does a negative step
                      ArcCase{0, 90, 10, 11},       // 10..90 between the exact ends
                      ArcCase{-30, 30, 1, 62},      // negative degrees look up the table too
                      ArcCase{0, 720, 1, 722},      // two turns
                      ArcCase{400, 10, 1, 13},      // through 360 from past it
                      ArcCase{359.5f, 0.5f, 1, 3},  // only 0 between
                      ArcCase{180, 260, 10, 10}));  // a rounded corner

TEST(ArcTable, EntriesAndNormalisedLookups) {
  float c = 0, s = 0;
  daz_circle_point(0, &c, &s);
  EXPECT_EQ(c, 1.0f);
  EXPECT_EQ(s, 0.0f);
  struct Case {
    int degree, same_as;
  } cases[] = {{-90, 270}, {720, 0}, {-360, 0}, {450, 90}, {-1, 359}};
  for (const Case& k : cases) {
    float c1, s1, c2, s2;
    daz_circle_point(k.degree, &c1, &s1);
    daz_circle_point(k.same_as, &c2, &s2);
    EXPECT_EQ(c1, c2) << k.degree;
    EXPECT_EQ(s1, s2) << k.degree;
  }
}

// The integer variant is for window coordinates: y grows downward, rounded.
TEST(ArcPointsInt, WindowCoordinates) {
  int out[2 * 8];
  ASSERT_EQ(get_ellipse_points(out, 10, 10, 50, 50, 0, 90, 45), 4);
  const int expected[] = {60, 50, 57, 43, 50, 40, 50, 40};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

// ---- Shapes ----

TEST_F(DrawTest, EllipseAndPieFillWhereExpected) {
  daz_draw_ellipse(GL_POLYGON, 1, 100, 100, 0, 40, 20, 0, 360);
  EXPECT_EQ(red(100, 100), 255);
  EXPECT_EQ(red(135, 100), 255);
  EXPECT_EQ(red(100, 115), 255);
  EXPECT_EQ(red(100, 125), 0);  // beyond ry
  EXPECT_EQ(red(145, 100), 0);  // beyond rx
  // A quarter pie: only the first quadrant.
  daz_draw_pie(GL_POLYGON, 1, nullptr, 300, 100, 0, 30, 30, 0, 90);
  EXPECT_EQ(red(310, 110), 255);
  EXPECT_EQ(red(290, 110), 0);
  EXPECT_EQ(red(310, 90), 0);
  // Arcs too long for the shared buffer are not drawn (nor written).
  glClear(GL_COLOR_BUFFER_BIT);
  daz_draw_ellipse(GL_POLYGON, 1, 100, 100, 0, 40, 40, 0, 360 * 50);
  EXPECT_EQ(red(100, 100), 0);
}

// With a second colour a pie is a radial gradient: the current colour at the
// centre, the second on the rim; the current colour is left at the second.
TEST_F(DrawTest, PieGradient) {
  const float blue[4] = {0, 0, 1, 1};
  glColor4f(1, 0, 0, 1);
  daz_draw_pie(GL_POLYGON, 1, blue, 200, 200, 0, 50, 50, 0, 360);
  const auto centre = bq_test::readBackBytes(200, 200, 1, 1);
  const auto rim = bq_test::readBackBytes(248, 200, 1, 1);
  EXPECT_GT(centre[0], 240);
  EXPECT_LT(centre[2], 15);
  EXPECT_LT(rim[0], 20);
  EXPECT_GT(rim[2], 235);
  GLfloat current[4];
  glGetFloatv(GL_CURRENT_COLOR, current);
  EXPECT_EQ(current[2], 1.0f);
}

// Rounded corners are those between two selected sides (1 x, 2 y + h, 4 x + w,
// 8 y): their corner pixel stays empty, square corners are filled.
TEST_F(DrawTest, RoundRectRoundsSelectedCorners) {
  struct Case {
    int sides;
    bool lower_left, lower_right, upper_right, upper_left;  // rounded?
  } cases[] = {{15, true, true, true, true},
               {9, true, false, false, false},
               {0, false, false, false, false},
               {6, false, false, true, false},
               {3, false, false, false, true}};
  for (const Case& c : cases) {
    glClear(GL_COLOR_BUFFER_BIT);
    daz_draw_roundrect(GL_POLYGON, c.sides, nullptr, 100, 100, 0, 200, 100, 20);
    EXPECT_EQ(red(101, 101) == 0, c.lower_left) << c.sides;
    EXPECT_EQ(red(298, 101) == 0, c.lower_right) << c.sides;
    EXPECT_EQ(red(298, 198) == 0, c.upper_right) << c.sides;
    EXPECT_EQ(red(101, 198) == 0, c.upper_left) << c.sides;
    EXPECT_EQ(red(200, 150), 255);
  }
}

TEST_F(DrawTest, RoundRectGradientRunsFromSideYToSideYPlusH) {
  const float blue[4] = {0, 0, 1, 1};
  glColor4f(1, 0, 0, 1);
  daz_draw_roundrect(GL_POLYGON, 15, blue, 100, 100, 0, 200, 100, 10);
  const auto low = bq_test::readBackBytes(200, 102, 1, 1);
  const auto high = bq_test::readBackBytes(200, 197, 1, 1);
  EXPECT_GT(low[0], 230);
  EXPECT_GT(high[2], 230);
}

// A halo fades from the colour at the box's edge to nothing `size` further
// out; the inside stays as it was.
TEST_F(DrawTest, HaloAroundABox) {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const float white[4] = {1, 1, 1, 1};
  daz_draw_halo_box(white, 20, 100, 100, 200, 100);
  glDisable(GL_BLEND);
  EXPECT_EQ(red(200, 150), 0);                // inside
  EXPECT_GT(red(200, 98), 220);               // just below side y
  EXPECT_NEAR(red(200, 90), 128, 20);         // half way out
  EXPECT_LT(red(200, 81), 25);                // almost at the outer edge
  EXPECT_EQ(red(200, 70), 0);                 // beyond
  EXPECT_NEAR(red(310, 150), 128, 20);        // side x + w
  EXPECT_NEAR(red(200, 210), 128, 20);        // side y + h
  EXPECT_NEAR(red(90, 150), 128, 20);         // side x
  EXPECT_NEAR(red(93, 93), 128, 25);          // corner pie, 10 px out along the diagonal
  GLfloat current[4];
  glGetFloatv(GL_CURRENT_COLOR, current);
  EXPECT_EQ(current[3], 0.0f);
}

// The arrow's head ends at point 2 and is `width` wide at its base.
TEST_F(DrawTest, ArrowHeadAtTheEnd) {
  daz_fl_arrow_options(88, 20.0f, 60.0f);
  daz_draw_arrow(GL_TRIANGLES, 100, 100, 0, 300, 100, 0);
  // Head length = 20 / (2 tan 30) = 17.3: base at x = 282.7.
  EXPECT_EQ(red(290, 100), 255);
  EXPECT_EQ(red(284, 107), 255);   // near the base: half-width there ~9
  EXPECT_EQ(red(285, 112), 0);     // outside
  EXPECT_EQ(red(303, 100), 0);     // past point 2
  EXPECT_EQ(red(200, 103), 0);     // the shaft is a line
  EXPECT_EQ(red(200, 100) + red(200, 99), 255);
  // A zero-length arrow draws nothing.
  glClear(GL_COLOR_BUFFER_BIT);
  daz_draw_arrow(GL_TRIANGLES, 50, 50, 0, 50, 50, 0);
  EXPECT_EQ(lit(40, 40, 20, 20), 0);
  daz_fl_arrow_options(88, 6.0f, 30.0f);
}

TEST_F(DrawTest, FrameAndStipple) {
  glFramef(10.5f, 10.5f, 50.5f, 30.5f);
  EXPECT_EQ(red(30, 10), 255);
  EXPECT_EQ(red(50, 20), 255);
  EXPECT_EQ(red(30, 20), 0);
  glClear(GL_COLOR_BUFFER_BIT);
  daz_pstipple_pattern();
  glEnable(GL_POLYGON_STIPPLE);
  glRectf(0, 0, 64, 64);
  glDisable(GL_POLYGON_STIPPLE);
  // One pixel in four on every other row.
  EXPECT_EQ(lit(0, 0, 64, 64), 64 * 64 / 8);
  GLint row_length = 0;
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
  EXPECT_EQ(row_length, 32);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

TEST_F(DrawTest, Quadrics) {
  daz_draw_disk(GLU_FILL, 32, 1, 100, 100, 0, 0, 30);
  daz_draw_disk(GLU_FILL, 32, 1, 200, 100, 0, 10, 30);
  EXPECT_EQ(red(100, 100), 255);
  EXPECT_EQ(red(125, 100), 255);
  EXPECT_EQ(red(135, 100), 0);
  EXPECT_EQ(red(200, 100), 0);  // the hole
  EXPECT_EQ(red(220, 100), 255);
  // Cylinder and sphere need depth room: seen from the side, a cylinder whose
  // axis is turned along y is a 40 x 40 rectangle above its base point.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 640, 0, 480, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(500, 100, 0);
  glRotatef(-90, 1, 0, 0);
  daz_draw_cylinder(GLU_FILL, 32, 1, 0, 0, 0, 20, 20, 40);
  glPopMatrix();
  daz_draw_sphere(GLU_FILL, 32, 32, 400, 300, 0, 25);
  EXPECT_EQ(red(500, 120), 255);
  EXPECT_EQ(red(515, 138), 255);
  EXPECT_EQ(red(525, 120), 0);
  EXPECT_EQ(red(500, 145), 0);
  EXPECT_EQ(red(400, 300), 255);
  EXPECT_EQ(red(420, 300), 255);
  EXPECT_EQ(red(428, 300), 0);
}

// Concave polygons are tessellated: the notch of an L stays empty.
TEST_F(DrawTest, TessellatedConcavePolygons) {
  const float l2[] = {100, 100, 200, 100, 200, 130, 130, 130, 130, 200, 100, 200};
  daz_tess_vxyf(l2, 6);
  EXPECT_EQ(red(110, 110), 255);
  EXPECT_EQ(red(190, 110), 255);
  EXPECT_EQ(red(110, 190), 255);
  EXPECT_EQ(red(170, 170), 0);  // the notch
  glClear(GL_COLOR_BUFFER_BIT);
  float l3[18];
  for (int i = 0; i < 6; ++i) {
    l3[3 * i] = l2[2 * i] + 200;
    l3[3 * i + 1] = l2[2 * i + 1];
    l3[3 * i + 2] = 0;
  }
  const float up[3] = {0, 0, 1};
  daz_tess_vxyzf(l3, 6, up);
  EXPECT_EQ(red(310, 110), 255);
  EXPECT_EQ(red(370, 170), 0);
  // A normal lying in the polygon's plane flattens it to nothing; a later call
  // without a normal must not inherit it.
  glClear(GL_COLOR_BUFFER_BIT);
  const float sideways[3] = {1, 0, 0};
  daz_tess_vxyzf(l3, 6, sideways);
  EXPECT_EQ(red(310, 110), 0);
  daz_tess_vxyzf(l3, 6, nullptr);
  EXPECT_EQ(red(310, 110), 255);
  // Too few points: nothing, no crash.
  daz_tess_vxyf(l2, 2);
  daz_tess_vxyzf(nullptr, 5, nullptr);
}

// Rings whose edges cross need new points where they cross: both lobes of a
// bow tie are filled (and its crossing point is met), flat or in space.
const float kUp[3] = {0, 0, 1};

TEST_F(DrawTest, TessellatedRingsThatCrossThemselves) {
  const float tie[] = {100, 100, 200, 200, 200, 100, 100, 200};
  daz_tess_vxyf(tie, 4);
  EXPECT_EQ(red(110, 150), 255) << "left lobe";
  EXPECT_EQ(red(190, 150), 255) << "right lobe";
  EXPECT_EQ(red(150, 110), 0) << "between the lobes";
  EXPECT_EQ(red(150, 190), 0);
  glClear(GL_COLOR_BUFFER_BIT);
  float tie3[12];
  for (int i = 0; i < 4; ++i) {
    tie3[3 * i] = tie[2 * i] + 200;
    tie3[3 * i + 1] = tie[2 * i + 1];
    tie3[3 * i + 2] = 0;
  }
  for (const float* normal : {static_cast<const float*>(nullptr), static_cast<const float*>(kUp)}) {
    glClear(GL_COLOR_BUFFER_BIT);
    daz_tess_vxyzf(tie3, 4, normal);
    EXPECT_EQ(red(310, 150), 255);
    EXPECT_EQ(red(390, 150), 255);
    EXPECT_EQ(red(350, 110), 0);
  }
}

// Nothing is drawn with the shared objects gone, and nothing breaks.
TEST_F(DrawTest, AfterCleanUpSharedObjectsAreGone) {
  testing::internal::CaptureStdout();
  daz_drawing_clean();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n daz_drawing_clean.");
  EXPECT_EQ(daz_Tess_2D, nullptr);
  EXPECT_EQ(daz_qobj, nullptr);
  const float tri[] = {0, 0, 50, 0, 0, 50};
  daz_tess_vxyf(tri, 3);
  daz_draw_disk(GLU_FILL, 16, 1, 20, 20, 0, 0, 10);
  EXPECT_EQ(lit(0, 0, 60, 60), 0);
  testing::internal::CaptureStdout();
  daz_drawing_init();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n daz_drawing_init.");
  EXPECT_NE(daz_Tess_3D, nullptr);
}

// ---- Stored transform ----

TEST_F(DrawTest, ProjectAndUnproject) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 640, 0, 480, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(10, 20, 0);
  daz_set_transform();
  glLoadIdentity();  // the stored transform is what counts
  struct Case {
    float p[3];
    int in_front;
    float wx, wy;
  } cases[] = {{{0, 0, 0}, 1, 10, 20},
               {{100, 50, 0.5f}, 1, 110, 70},
               {{5, 5, -1}, 0, 15, 25}};  // on the far plane
  for (const Case& c : cases) {
    float win[2] = {0, 0};
    EXPECT_EQ(daz_transform_xyzv(c.p, win), c.in_front);
    EXPECT_NEAR(win[0], c.wx, 1e-3);
    EXPECT_NEAR(win[1], c.wy, 1e-3);
    const float back_in[3] = {win[0], win[1], static_cast<float>((1.0 - c.p[2]) * 0.5)};
    float p[3];
    EXPECT_TRUE(daz_untransform_xyzv(back_in, p));
    EXPECT_NEAR(p[0], c.p[0], 1e-3);
    EXPECT_NEAR(p[1], c.p[1], 1e-3);
    EXPECT_NEAR(p[2], c.p[2], 1e-3);
  }
}

// Unprojecting a pixel reads its depth; the row is counted from the top.
TEST_F(DrawTest, UnprojectPixelReadsDepth) {
  glEnable(GL_DEPTH_TEST);
  glClear(GL_DEPTH_BUFFER_BIT);
  glBegin(GL_QUADS);
  glVertex3f(0, 0, 0.5f);
  glVertex3f(640, 0, 0.5f);
  glVertex3f(640, 480, 0.5f);
  glVertex3f(0, 480, 0.5f);
  glEnd();
  glDisable(GL_DEPTH_TEST);
  daz_set_transform();
  float p[3] = {0, 0, 0};
  ASSERT_TRUE(daz_untransform_xy(100, 100, p));
  EXPECT_NEAR(p[0], 100.0f, 1e-3);
  EXPECT_NEAR(p[1], 380.0f, 1e-3);
  EXPECT_NEAR(p[2], 0.5f, 1e-3);
}

// ---- Extensions ----

TEST_F(DrawTest, ExtensionNamesAreWholeTokens) {
  const std::string all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  std::vector<std::string> names;
  std::istringstream in(all);
  for (std::string n; in >> n;) names.push_back(n);
  ASSERT_GE(names.size(), 2u);
  const std::string last = names.back();
  // A listed name less its last word ("GL_ARB_texture_non_power" of
  // "GL_ARB_texture_non_power_of_two").
  std::string prefix = names.front();
  for (const std::string& n : names)
    if (n.find("GL_ARB_texture_non_power_of_two") == 0) prefix = n;
  prefix = prefix.substr(0, prefix.rfind('_'));
  struct Case {
    std::string name;
    int expected;
  } cases[] = {{names.front(), 1}, {last, 1}, {prefix, 0}, {"", 0},
               {names.front() + " " + last, 0}, {"GL_NOT_AN_EXTENSION", 0}};
  for (const Case& c : cases) EXPECT_EQ(isExtensionSupported(c.name.c_str()), c.expected) << c.name;
  EXPECT_EQ(isExtensionSupported(nullptr), 0);
  EXPECT_EQ(EXT_framebuffer_object_init(), 1);
  EXPECT_EQ(EXT_multisample_init(), 1);
  EXPECT_EQ(EXT_lock_array_init(), 1);
}

int fbo_calls = 0;
void count_fbo_call(int, void*, GLuint, GLuint) { ++fbo_calls; }

TEST_F(DrawTest, FrameBufferRecords) {
  const int a = daz_glext_fbo_new(64, 32);
  const int b = daz_glext_fbo_new(16, 16);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(daz_glext_fbo_draw_fn(a, count_fbo_call), a);
  EXPECT_EQ(daz_glext_fbo_draw_fn(7, count_fbo_call), -1);
  EXPECT_EQ(daz_glext_fbo_texId(a), 0u);
  EXPECT_EQ(daz_glext_fbo_texId(-1), static_cast<GLuint>(-1));
  daz_glext_fbo_redraw(a, nullptr);  // no frame buffer made: no call
  EXPECT_EQ(fbo_calls, 0);
  daz_glext_fbo_delete(a);
  EXPECT_EQ(daz_glext_fbo_texId(a), static_cast<GLuint>(-1));
  EXPECT_EQ(daz_glext_fbo_draw_fn(a, count_fbo_call), -1);
  daz_glext_fbo_delete(a);
  daz_glext_fbo_delete(99);
  EXPECT_EQ(daz_glext_fbo_new(8, 8), 2);  // the array keeps its length
  daz_glext_clean();
  EXPECT_EQ(daz_glext_fbo_texId(b), static_cast<GLuint>(-1));
  EXPECT_EQ(daz_glext_fbo_new(8, 8), 0);
  daz_glext_clean();
}

// ---- FLTK drawing wrappers (into an off-screen pixmap) ----

class FlDrawTest : public GlTest {
 protected:
  // Runs `draw` into a black 200 x 200 off-screen pixmap and reads it back.
  template <typename F>
  static std::vector<unsigned char> drawOffscreen(F draw) {
    std::vector<unsigned char> px(200 * 200 * 3);
    Fl_Offscreen offscreen = fl_create_offscreen(200, 200);
    fl_begin_offscreen(offscreen);
    fl_color(FL_BLACK);
    fl_rectf(0, 0, 200, 200);
    draw();
    fl_read_image(px.data(), 0, 0, 200, 200);
    fl_end_offscreen();
    fl_delete_offscreen(offscreen);
    return px;
  }
  static const unsigned char* at(const std::vector<unsigned char>& px, int x, int y) {
    return &px[(size_t(y) * 200 + x) * 3];
  }
};

TEST_F(FlDrawTest, WrappersDrawThroughFltk) {
  EXPECT_EQ(daz_fl_rgb_color(0x12, 0x34, 0x56), 0x12345600u);
  const auto px = drawOffscreen([] {
    daz_fl_color(255, 0, 0);
    daz_fl_rectf(10, 10, 20, 20);
    daz_fl_color(0, 255, 0);
    daz_fl_rect(50, 10, 20, 20);
    daz_fl_color(0, 0, 255);
    daz_fl_ellipsef(100, 60, 40, 40, 0, 360);  // box (100, 39, 40, 40)
  });
  EXPECT_EQ(at(px, 15, 15)[0], 255);
  EXPECT_EQ(at(px, 50, 20)[1], 255);
  EXPECT_EQ(at(px, 60, 20)[1], 0);  // outline only
  EXPECT_EQ(at(px, 120, 59)[2], 255);
  EXPECT_EQ(at(px, 120, 36)[2], 0);
}

// The 2D arrow: head filled in the fill colour, outlined in the colour that
// was current, which stays current.
TEST_F(FlDrawTest, ArrowFillsAndOutlinesItsHead) {
  daz_fl_arrow_options(FL_RED, 20.0f, 60.0f);
  Fl_Color after = 0;
  const auto px = drawOffscreen([&] {
    daz_fl_color(0, 255, 0);
    daz_fl_arrow(20, 100, 180, 100);
    after = fl_color();
  });
  EXPECT_EQ(at(px, 100, 100)[1], 255);                      // shaft in green
  EXPECT_EQ(at(px, 170, 100)[0], 255);                      // head filled red
  EXPECT_EQ(at(px, 170, 100)[1], 0);
  EXPECT_EQ(at(px, 190, 100)[0] + at(px, 190, 100)[1], 0);  // nothing past the tip
  EXPECT_EQ(after, fl_rgb_color(0, 255, 0));
  daz_fl_arrow_options(88, 6.0f, 30.0f);
}

}  // namespace
