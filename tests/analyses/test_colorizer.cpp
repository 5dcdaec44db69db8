#include <gtest/gtest.h>
// clang-format off
#include <FL/gl.h>
// clang-format on

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/colorizer.h"
#include "analyses/element.h"
#include "core/key_labels.h"
#include "core/options.h"
#include "model/gl_overlay.h"
#include "model/projection.h"
#include "model/registry.h"
#include "model/scene.h"
#include "toolkit/daz_font.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/test_env.h"
#include "toolkit/daz_draw.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_text.h"

namespace {

using Rgb = std::array<float, 3>;

Rgb colorOf(Colorizer& c, float v) {
  float rgb[4] = {-1, -1, -1, 42};
  c.valueColor(v, rgb);
  EXPECT_EQ(rgb[3], 42.0f);  // the caller's alpha stays
  return {rgb[0], rgb[1], rgb[2]};
}

void expectColor(const Rgb& got, const Rgb& expected, const std::string& what) {
  for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], expected[k], 1e-5) << what << " component " << k;
}

Rgb lerp(const Rgb& a, const Rgb& b, float f) {
  return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
}

const Rgb kBlue = {0, 0, 1}, kRed = {1, 0, 0}, kBlack = {0, 0, 0};

void range(Colorizer& c, float min, float max) {
  c.min = min;
  c.max = max;
  c.init();
}

TEST(Colorizer, ConstructionGivesBlueToRedWithBlackBetween) {
  struct Case {
    int n;
    std::vector<Rgb> stops;
    std::vector<float> ratios;
  } cases[] = {
      {1, {kBlue}, {0}},
      {0, {kBlue}, {0}},  // at least one stop
      {2, {kBlue, kRed}, {0, 1}},
      {4, {kBlue, kBlack, kBlack, kRed}, {0, 1 / 3.0f, 1 / 3.0f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Colorizer z(c.n);
    ASSERT_EQ(z.nbStops, static_cast<int>(c.stops.size()));
    for (int i = 0; i < z.nbStops; i++) {
      expectColor({z.stops[i][0], z.stops[i][1], z.stops[i][2]}, c.stops[i], "stop");
      EXPECT_FLOAT_EQ(z.ratios[i], c.ratios[i]);
    }
    EXPECT_EQ(z.levelColors, nullptr);
    EXPECT_TRUE(z.autoRange);
    EXPECT_EQ(z.min, 0.0f);
    EXPECT_EQ(z.max, 1.0f);
    EXPECT_EQ(z.dataMin, 0.0f);
    EXPECT_EQ(z.dataMax, 1.0f);
    EXPECT_FALSE(z.levelsByStep);
    EXPECT_EQ(z.levelStep, 1.0f);
    EXPECT_EQ(z.requestedLevels, 10);
    EXPECT_EQ(z.levelStyle, kLevelFill);
    EXPECT_EQ(z.mode, kColorGradient);
    EXPECT_EQ(z.alpha, 1.0f);
  }
}

TEST(Colorizer, StopsAndRatiosAreSetOnlyWithinTheirBounds) {
  Colorizer z(3);
  const float rgb[] = {0.1f, 0.2f, 0.3f};
  struct Case {
    const char* what;
    std::function<void()> set;
    int stop;
    Rgb expected;
  } cases[] = {
      {"floats", [&] { z.setColor(1, 0.5f, 0.25f, 1.0f); }, 1, {0.5f, 0.25f, 1}},
      {"array", [&] { z.setColor(0, rgb); }, 0, {0.1f, 0.2f, 0.3f}},
      {"bytes", [&] { z.setColor(2, 255, 0, 51); }, 2, {1, 0, 0.2f}},
      {"bytes modulo 256", [&] { z.setColor(2, 256 + 51, 512, -1); }, 2, {0.2f, 0, -1 / 255.0f}},
      {"packed RRGGBBAA", [&] { z.setColor(1, static_cast<int>(0xFF8000FFu)); }, 1,
       {1, 128 / 255.0f, 0}},
      {"packed, alpha ignored", [&] { z.setColor(1, 0x00336600); }, 1, {0, 0.2f, 0.4f}},
      {"index past the end", [&] { z.setColor(3, 1.0f, 1.0f, 1.0f); }, 2, {0.2f, 0, -1 / 255.0f}},
      {"negative index", [&] { z.setColor(-1, 7, 7, 7); }, 0, {0.1f, 0.2f, 0.3f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    expectColor({z.stops[c.stop][0], z.stops[c.stop][1], z.stops[c.stop][2]}, c.expected, c.what);
  }

  struct Ratio {
    int i;
    float ratio;
    float expected;
  } ratios[] = {{1, 0.5f, 0.5f}, {1, 1.5f, 0.5f},  {1, -0.1f, 0.5f}, {1, std::nanf(""), 0.5f},
                {1, 1.0f, 1.0f}, {1, 0.0f, 0.0f},  {3, 0.7f, 0.0f},  {-1, 0.7f, 0.0f}};
  for (const Ratio& r : ratios) {
    z.setRatio(r.i, r.ratio);
    EXPECT_EQ(z.ratios[1], r.expected) << r.ratio;
  }
  EXPECT_EQ(z.ratios[2], 1.0f);
}

TEST(Colorizer, GradientRunsLinearlyBetweenStops) {
  Colorizer two(2);
  range(two, 0, 1);
  struct Case {
    float v;
    Rgb expected;
  } cases[] = {{0, kBlue}, {1, kRed}, {0.5f, {0.5f, 0, 0.5f}}, {0.25f, {0.25f, 0, 0.75f}},
               {-1, kBlue}, {2, kRed}, {std::nanf(""), kBlue}, {1e30f, kRed}, {-1e30f, kBlue}};
  for (const Case& c : cases) expectColor(colorOf(two, c.v), c.expected, std::to_string(c.v));

  Colorizer four(4);
  const Rgb cyan = {0, 1, 1}, yellow = {1, 1, 0};
  four.setColor(1, cyan[0], cyan[1], cyan[2]);
  four.setColor(2, yellow[0], yellow[1], yellow[2]);
  range(four, 10, 40);  // step 10
  EXPECT_EQ(four.gradientStep, 10.0f);
  Case stops[] = {{10, kBlue},   {20, cyan},   {30, yellow}, {40, kRed},
                  {15, lerp(kBlue, cyan, 0.5f)}, {27.5f, lerp(cyan, yellow, 0.75f)},
                  {39, lerp(yellow, kRed, 0.9f)}, {9.99f, kBlue}, {40.01f, kRed}};
  for (const Case& c : stops) expectColor(colorOf(four, c.v), c.expected, std::to_string(c.v));

  Colorizer one(1);
  range(one, 0, 1);
  EXPECT_EQ(one.gradientStep, 0.0f);
  expectColor(colorOf(one, 0.7f), kBlue, "a single stop");
}

TEST(Colorizer, LevelCountsByCountAndByStep) {
  struct Case {
    const char* what;
    bool byStep;
    float step;
    int requested;
    float min, max;
    int count;
    float levelStep;
  } cases[] = {
      {"count 10 over 0..90", false, 1, 10, 0, 90, 10, 10},
      {"step 10 over 0..95", true, 10, 0, 0, 95, 11, 10},
      {"step 10 over 0..100", true, 10, 0, 0, 100, 11, 10},
      {"step 2.5 over -5..5", true, 2.5f, 0, -5, 5, 5, 2.5f},
      {"count 100 is cut to 60", false, 1, 100, 0, 118, 60, 2},
      {"a small step over a wide range is cut to 60", true, 0.001f, 0, 0, 1e9f, 60, 1e9f / 59},
      {"count 60 stays", false, 1, 60, 0, 59, 60, 1},
      // A legend over a range shows at least both its ends.
      {"a step wider than the range: its two ends", true, 10, 0, 3, 5, 2, 2},
      {"count 1 over a range: its two ends", false, 1, 1, 0, 10, 2, 10},
      {"count -5 over a range: its two ends", false, 1, -5, 0, 10, 2, 10},
      {"count 1 over no range: one", false, 1, 1, 4, 4, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Colorizer z(2);
    z.levelsByStep = c.byStep;
    z.levelStep = c.step;
    z.requestedLevels = c.requested;
    range(z, c.min, c.max);
    EXPECT_EQ(z.levelCount, c.count);
    EXPECT_FLOAT_EQ(z.levelStep, c.levelStep);
    if (c.byStep || c.requested > 60) {
      EXPECT_EQ(z.requestedLevels, c.count);
    }
  }
}

TEST(Colorizer, LevelsTakeTheColourOfTheirUpperEdge) {
  for (int mode : {kColorLevels, kColorRatiosLevels}) {
    SCOPED_TRACE(mode);
    Colorizer z(2);
    z.mode = mode;
    z.requestedLevels = 10;
    range(z, 0, 90);  // level step 10; entries for 0, 10 ... 100
    ASSERT_NE(z.levelColors, nullptr);
    Colorizer gradient(2);
    gradient.mode = mode == kColorLevels ? kColorGradient : kColorRatiosGradient;
    range(gradient, 0, 90);
    for (int i = 0; i <= 10; i++)
      expectColor({z.levelColors[i][0], z.levelColors[i][1], z.levelColors[i][2]},
                  colorOf(gradient, 10.0f * i), "entry " + std::to_string(i));
    struct Case {
      float v;
      int entry;
    } cases[] = {{-5, 0}, {0, 1}, {5, 1}, {10, 2}, {30, 4}, {89.9f, 9}, {90, 10}, {95, 10}, {1e30f, 10}};
    for (const Case& c : cases) {
      const float* e = z.levelColors[c.entry];
      expectColor(colorOf(z, c.v), {e[0], e[1], e[2]}, std::to_string(c.v));
    }
    EXPECT_EQ(z.mode, mode);  // put back after the entries were coloured
  }
}

TEST(Colorizer, LevelColoursAreKeptUntilMoreLevelsAreNeeded) {
  Colorizer z(2);
  z.mode = kColorLevels;
  z.requestedLevels = 10;
  range(z, 0, 9);
  float (*first)[3] = z.levelColors;
  EXPECT_EQ(z.levelCapacity, 10);
  z.requestedLevels = 4;
  z.init();
  EXPECT_EQ(z.levelColors, first);
  EXPECT_EQ(z.levelCapacity, 10);
  z.requestedLevels = 30;
  z.init();
  EXPECT_EQ(z.levelCapacity, 30);
  // The last entry of the new array is coloured.
  expectColor({z.levelColors[30][0], z.levelColors[30][1], z.levelColors[30][2]}, kRed, "top");
}

TEST(Colorizer, RatiosGradientPlacesTheStopsAtTheirRatios) {
  Colorizer z(4);
  z.setColor(0, 0xFF0000FF);
  z.setColor(1, 0, 250, 250);
  z.setColor(2, 250, 250, 0);
  z.setColor(3, 0x0000FFFF);
  const float r[] = {0, 0.3f, 0.6f, 1};
  for (int i = 0; i < 4; i++) z.setRatio(i, r[i]);
  z.mode = kColorRatiosGradient;
  range(z, 0, 100);
  const Rgb s0 = kRed, s1 = {0, 250 / 255.0f, 250 / 255.0f}, s2 = {250 / 255.0f, 250 / 255.0f, 0},
            s3 = kBlue;
  struct Case {
    float v;
    Rgb expected;
  } cases[] = {{0, s0},   {-10, s0}, {30, s1}, {60, s2}, {100, s3},
               {150, s3}, {15, lerp(s0, s1, 0.5f)}, {80, lerp(s2, s3, 0.5f)}, {45, lerp(s1, s2, 0.5f)}};
  for (const Case& c : cases) expectColor(colorOf(z, c.v), c.expected, std::to_string(c.v));

  // The stops in between at their default ratios (1/3 each): from the first
  // shared ratio to the last stop.
  Colorizer d(4);
  d.mode = kColorRatiosGradient;
  range(d, 0, 1);
  expectColor(colorOf(d, 0.5f), lerp(kBlack, kRed, 0.25f), "default ratios");
  expectColor(colorOf(d, 1 / 6.0f), lerp(kBlue, kBlack, 0.5f), "default ratios, low");
}

TEST(Colorizer, OtherModesGiveBlackAndLevelsWithoutColoursWriteNothing) {
  Colorizer z(2);
  range(z, 0, 1);
  z.mode = kLevelFill;
  expectColor(colorOf(z, 0.5f), kBlack, "not a colour mode");
  z.mode = kColorLevels;  // no init since: no level colours
  expectColor(colorOf(z, 0.5f), {-1, -1, -1}, "nothing written");
}

// No range, count, step or ratio makes the scale divide by zero: every
// colour stays a colour.
TEST(Colorizer, DegenerateScalesNeverDivideByZero) {
  struct Case {
    const char* what;
    int stops;
    float min, max;
    bool byStep;
    float step;
    int requested;
    float ratio;  // given to every stop between the ends, and to the ends when 0..1
  } cases[] = {
      {"max equal to min", 4, 5, 5, false, 1, 10, -1},
      {"zero range at zero", 2, 0, 0, false, 1, 10, -1},
      {"one level", 2, 0, 10, false, 1, 1, -1},
      {"no level asked", 2, 0, 10, false, 1, 0, -1},
      {"negative level count", 2, 0, 10, false, 1, -3, -1},
      {"one level over no range", 2, 3, 3, false, 1, 1, -1},
      {"step of zero", 2, 0, 10, true, 0, 10, -1},
      {"negative step", 2, 0, 10, true, -2, 10, -1},
      {"step over no range", 2, 7, 7, true, 1, 10, -1},
      {"reversed range", 3, 10, 0, false, 1, 10, -1},
      {"reversed range by step", 3, 10, 0, true, 1, 10, -1},
      {"every ratio equal", 4, 0, 10, false, 1, 10, 0.5f},
      {"every ratio 0", 4, 0, 10, false, 1, 10, 0.0f},
      {"a single stop", 1, 0, 10, false, 1, 10, -1},
      {"huge range by step", 2, -1e30f, 1e30f, true, 1e-30f, 10, -1},
  };
  const float values[] = {-1e30f, -1, 0, 3, 5, 7, 10, 1e30f, std::nanf("")};
  for (const Case& c : cases) {
    for (int mode : {kColorGradient, kColorLevels, kColorRatiosGradient, kColorRatiosLevels}) {
      SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(mode));
      Colorizer z(c.stops);
      z.setColor(c.stops - 1, 0.0f, 1.0f, 0.0f);
      if (c.ratio >= 0)
        for (int i = 0; i < c.stops; i++) z.setRatio(i, c.ratio);
      z.mode = mode;
      z.levelsByStep = c.byStep;
      z.levelStep = c.step;
      z.requestedLevels = c.requested;
      range(z, c.min, c.max);
      EXPECT_TRUE(std::isfinite(z.gradientStep));
      EXPECT_GT(z.levelStep, 0.0f);
      EXPECT_TRUE(std::isfinite(z.levelStep));
      EXPECT_GE(z.levelCount, 1);
      EXPECT_LE(z.levelCount, kColorizerMaxLevels);
      for (float v : values) {
        const Rgb rgb = colorOf(z, v);
        for (float k : rgb) {
          EXPECT_TRUE(std::isfinite(k)) << v;
          EXPECT_GE(k, 0.0f) << v;
          EXPECT_LE(k, 1.0f) << v;
        }
      }
    }
  }
}

// ---- Drawing ----

// An analysis that formats values its own way.
class LegendAnalysis : public Analysis {
 public:
  LegendAnalysis() : Analysis(kSkyOpening) {}
  void formatValue(float value, char* text) override { sprintf(text, "%.0f u", value); }
  void resultsTitle(char* text, int) override { strcpy(text, "Test results"); }
};

// An element of a given kind.
class KindElement : public Element {
 public:
  explicit KindElement(int kind) { type = kind; }
};

class ColorizerDrawTest : public bq_test::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    optionsInit();
    daz_set_app_dir(bq_test::appTree().c_str());
    testing::internal::CaptureStdout();
    daz_drawing_init();
    testing::internal::GetCapturedStdout();
    // Text in pure green so that it tells apart from everything else.
    const float green[8] = {0, 1, 0, 1, 0, 0, 0, 0};
    bqSetOption(kTextColor, green);
    courbes_colorizer = new Colorizer(2);
  }
  void TearDown() override {
    delete courbes_colorizer;
    courbes_colorizer = nullptr;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    daz_drawing_clean();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    GlTest::TearDown();
  }
  static std::array<int, 3> at(int x, int y) {
    auto px = bq_test::readBackBytes(x, y, 1, 1);
    return {px[0], px[1], px[2]};
  }
  static std::array<int, 3> bytes(const Rgb& c) {
    return {static_cast<int>(std::lround(c[0] * 255)), static_cast<int>(std::lround(c[1] * 255)),
            static_cast<int>(std::lround(c[2] * 255))};
  }
  static void expectNear(const std::array<int, 3>& got, const std::array<int, 3>& want, int tol,
                         const std::string& what) {
    for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], tol) << what << " component " << k;
  }
  // Text pixels (green, blended or not) in a region.
  static int greenIn(int x, int y, int w, int h) {
    auto px = bq_test::readBackBytes(x, y, w, h);
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 3)
      if (px[i + 1] > px[i] + 60 && px[i + 1] > px[i + 2] + 60) n++;
    return n;
  }
  // What the feedback of drawing gives: per line vertex x, y and r, g, b.
  static std::vector<std::array<float, 5>> lineVertices(const std::function<void()>& draw) {
    std::vector<float> buffer(100000);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const int n = glRenderMode(GL_RENDER);
    std::vector<std::array<float, 5>> out;
    for (int i = 0; i < n;) {
      const int token = static_cast<int>(buffer[i++]);
      if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
        for (int v = 0; v < 2; v++, i += 7)
          out.push_back({buffer[i], buffer[i + 1], buffer[i + 3], buffer[i + 4], buffer[i + 5]});
      } else if (token == GL_POINT_TOKEN) {
        i += 7;
      } else if (token == GL_POLYGON_TOKEN) {
        i += 1 + 7 * static_cast<int>(buffer[i]);
      } else {
        i++;
      }
    }
    return out;
  }
};

TEST_F(ColorizerDrawTest, AnIsoLineCrossesTwoEdgesInTheirOrder) {
  float p0[3] = {0, 0, 0}, p1[3] = {100, 0, 0}, p2[3] = {0, 100, 0};
  struct Case {
    const char* what;
    float s0, s1, s2, level;
    std::vector<std::array<float, 2>> segment;
  } cases[] = {
      {"edges p0p1 then p1p2", 0, 10, 0, 5, {{50, 0}, {50, 50}}},
      {"edges p1p2 then p2p0", 0, 0, 10, 5, {{50, 50}, {0, 50}}},
      {"edges p2p0 then p0p1", 10, 0, 0, 2.5f, {{0, 75}, {75, 0}}},
      {"a value on the level counts as below", 5, 10, 5, 5, {{0, 0}, {0, 100}}},
      {"all below", 0, 1, 2, 5, {}},
      {"all above", 6, 7, 8, 5, {}},
      // The crossings lie next to the node without a value, as the fraction says.
      {"missing values as they are", -999999, 10, 10, 5, {{0, 99.9995f}, {99.9995f, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto v = lineVertices([&] {
      glBegin(GL_LINES);
      compute_a_triangle(p0, c.s0, p1, c.s1, p2, c.s2, c.level);
      glEnd();
    });
    ASSERT_EQ(v.size(), c.segment.size());
    for (size_t i = 0; i < v.size(); i++) {
      EXPECT_NEAR(v[i][0], c.segment[i][0], 1e-3) << i;
      EXPECT_NEAR(v[i][1], c.segment[i][1], 1e-3) << i;
    }
  }
}

TEST_F(ColorizerDrawTest, IsoLinesFrameEveryLevelInItsColour) {
  // Values rise from 0 on the left to 10 on the right of a 2 x 2 grid.
  float grid[] = {100, 100, 0, 0, 300, 100, 0, 10, 100, 300, 0, 0, 300, 300, 0, 10};
  Colorizer& c = *courbes_colorizer;
  c.requestedLevels = 5;
  range(c, 0, 10);  // levels 0, 2.5, 5, 7.5, 10
  for (int style : {kLevelFrame, kLevelFillFrame}) {
    SCOPED_TRACE(style);
    c.levelStyle = style;
    auto v = lineVertices([&] { courbesFrameNiveaux(grid, 2, 2, &c); });
    // Levels 0 to 7.5 cross both triangles; 10 is no value's lower side.
    ASSERT_EQ(v.size(), 16u);
    const float shade = style == kLevelFillFrame ? 0.6f : 1.0f;
    for (size_t i = 0; i < v.size(); i++) {
      const float level = 2.5f * (i / 4);
      EXPECT_NEAR(v[i][0], 100 + 20 * level, 1e-3) << i;
      const Rgb expected = colorOf(c, level);
      for (int k = 0; k < 3; k++) EXPECT_NEAR(v[i][2 + k], expected[k] * shade, 1e-5) << i;
    }
  }
  EXPECT_TRUE(lineVertices([&] { courbesFrameNiveaux(grid, 1, 2, &c); }).empty());
}

TEST_F(ColorizerDrawTest, IsoLevelsFillTheCellsWithValues) {
  // Three columns of nodes, two rows: values 0 | 1 | none.
  float grid[] = {100, 100, 0, 0, 200, 100, 0, 1, 300, 100, 0, -999999,
                  100, 200, 0, 0, 200, 200, 0, 1, 300, 200, 0, -999999};
  Colorizer& c = *courbes_colorizer;
  range(c, 0, 1);
  courbesFillNiveaux(grid, 3, 2, &c);
  expectNear(at(101, 150), {3, 0, 252}, 3, "left edge, blue");
  expectNear(at(150, 150), {128, 0, 127}, 3, "halfway");
  expectNear(at(198, 150), {252, 0, 3}, 3, "right edge, red");
  // The cell whose right nodes have no value keeps their last colour, faded.
  expectNear(at(250, 150), bytes(kRed), 1, "without blending the colour shows");
  // A cell whose four nodes lack a value is not drawn.
  float none[] = {100, 250, 0, -999999, 200, 250, 0, -999999, 100, 350, 0, -999999,
                  200, 350, 0, -999999};
  courbesFillNiveaux(none, 2, 2, &c);
  expectNear(at(150, 300), {0, 0, 0}, 0, "skipped");

  // With blending the nodes without value fade out.
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0, 0, 0, 1);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  courbesFillNiveaux(grid, 3, 2, &c);
  glDisable(GL_BLEND);
  expectNear(at(202, 150), {253, 5, 5}, 6, "next to the last value");
  expectNear(at(297, 150), {255, 250, 250}, 6, "next to the missing values");
}

TEST_F(ColorizerDrawTest, LegendPanelShowsTheScaleForZonesGroupsAndLinesIn3D) {
  Colorizer& c = *courbes_colorizer;
  c.mode = kColorLevels;
  c.requestedLevels = 5;
  range(c, 0, 40);  // levels of 10
  LegendAnalysis analysis;
  struct Case {
    const char* what;
    int kind;
    bool draw3D;
    bool box;
  } cases[] = {
      {"zone", kElementZone, true, true},
      {"group", kElementMulti, false, true},
      {"line in 3D", kElementPolyline, true, true},
      {"line as a curve", kElementPolyline, false, false},
      {"points", kElementPoints, true, false},
  };
  const std::array<int, 3> legendBg = {179, 179, 179};
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    glClear(GL_COLOR_BUFFER_BIT);
    bqSetOption(kResDraw3D, cs.draw3D);
    KindElement element(cs.kind);
    Calcul calcul(calculSingle);
    calcul.analysis = &analysis;
    calcul.element = &element;
    courbesDrawEchelleValeurs(&calcul, 0, 0, 640, 480);
    expectNear(at(600, 445), legendBg, 1, "band");
    EXPECT_GT(greenIn(0, 460, 400, 20), 30);   // the title
    EXPECT_GT(greenIn(500, 462, 140, 18), 10);  // the product mark, right-aligned
    EXPECT_GT(greenIn(0, 440, 200, 18), 10);    // the results title
    // The scale box below the band: five levels from y 328 up by 22.
    for (int i = 0; i < 5; i++) {
      const int ys = 438 - 110 + 22 * i;
      if (cs.box) {
        const float* e = c.levelColors[i];
        expectNear(at(13, ys + 9), bytes({e[0], e[1], e[2]}), 1, "swatch " + std::to_string(i));
        expectNear(at(24, ys + 1), {128, 128, 128}, 1, "grey shadow");
        expectNear(at(100, ys + 20), legendBg, 1, "box background");
        EXPECT_GT(greenIn(28, ys, 80, 18), 10) << "label " << i;
      } else {
        expectNear(at(13, ys + 9), {0, 0, 0}, 0, "no box");
      }
    }
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
  }
}

TEST_F(ColorizerDrawTest, ComparisonNoteFollowsTheTitle) {
  LegendAnalysis analysis;
  KindElement element(kElementPoints);
  Calcul calcul(calculSingle), other(calculSingle);
  calcul.analysis = &analysis;
  calcul.element = &element;
  courbesDrawEchelleValeurs(&calcul, 0, 0, 640, 480);
  auto darkRed = [] {
    auto px = bq_test::readBackBytes(0, 460, 640, 20);
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 3)
      if (px[i] > 100 && px[i + 1] < 60 && px[i + 2] < 60) n++;
    return n;
  };
  EXPECT_EQ(darkRed(), 0);
  calcul.comparedTo = &other;
  glClear(GL_COLOR_BUFFER_BIT);
  courbesDrawEchelleValeurs(&calcul, 0, 0, 640, 480);
  EXPECT_GT(darkRed(), 30);
  calcul.comparedTo = nullptr;
  bqSetOption(kCompareToClearSite, true);
  glClear(GL_COLOR_BUFFER_BIT);
  courbesDrawEchelleValeurs(&calcul, 0, 0, 640, 480);
  EXPECT_GT(darkRed(), 30);
}

// The title names the scene and the element as the user wrote them: names
// are UTF-8, and each letter draws as itself, pixel for pixel as the title
// handed to the font as wide characters.
TEST_F(ColorizerDrawTest, TitleShowsNamesOfAnyLetters) {
  glyphesInit();
  LegendAnalysis analysis;
  KindElement* element = new KindElement(kElementPoints);
  testing::internal::CaptureStdout();
  Groupe* scene = new Groupe(1);
  testing::internal::GetCapturedStdout();
  struct Name {
    const char* utf8;
    const wchar_t* letters;
  } sceneName = {"Z\xc3\xbcrich Stra\xc3\x9f" "e", L"Z\u00fcrich Stra\u00dfe"},
    elementName = {"Place \xc3\x98rsted \xe2\x82\xac", L"Place \u00d8rsted \u20ac"};
  ASSERT_NE(bqAddGlyphe(kGlypheModele, sceneName.utf8, scene), nullptr);
  ASSERT_NE(bqAddGlyphe(kGlypheElement, elementName.utf8, element), nullptr);
  ASSERT_STREQ(bqGetGlypheByData(kGlypheElement, element)->title, elementName.utf8);
  Calcul calcul(calculSingle);
  calcul.analysis = &analysis;
  calcul.element = element;
  calcul.groupe = scene;
  glClear(GL_COLOR_BUFFER_BIT);
  courbesDrawEchelleValeurs(&calcul, 0, 0, 640, 480);
  const auto drawn = bq_test::readBackBytes(0, 455, 480, 25);

  // The same band and title, the title given letter by letter.
  std::wstring title;
  for (const char* k = Key2Str(analysis.key); *k; k++) title += static_cast<wchar_t>(*k);
  title += std::wstring(L" - <") + sceneName.letters + L"> - <" + elementName.letters + L">";
  glClear(GL_COLOR_BUFFER_BIT);
  glViewport(0, 0, 640, 480);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 640, 0, 480, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const float* bg = bqOptionsList[kLegendBgColor].farray;
  glColor4f(bg[0], bg[1], bg[2], 0.8f);
  glRectf(0, 480, 640, 440);
  glColor4f(0, 1, 0, 1);
  daz_string_font(1, 12, 0, -1.0f);
  glTranslatef(5, 466, 0);
  daz_string_current_font()->Render(title.c_str(), -1);
  glLoadIdentity();
  const auto expected = bq_test::readBackBytes(0, 455, 480, 25);
  EXPECT_GT(greenIn(0, 455, 480, 25), 100);
  EXPECT_TRUE(drawn == expected) << "the title is not drawn letter for letter";
  glyphesDestroy(true);
}

// The labels of the scale box, compared pixel for pixel with the texts drawn
// on their own.
TEST_F(ColorizerDrawTest, ScaleLabelsCarryTheirPrefixes) {
  LegendAnalysis analysis;
  Calcul calcul(calculSingle);
  calcul.analysis = &analysis;
  struct Case {
    const char* what;
    int mode;
    bool autoRange;
    std::vector<std::string> labels;  // bottom up
  } cases[] = {
      {"gradient, automatic range", kColorGradient, true, {"0 u", "10 u", "20 u"}},
      {"gradient, fixed range", kColorGradient, false, {"<= 0 u", "10 u", ">= 20 u"}},
      {"ratios gradient, fixed range", kColorRatiosGradient, false, {"<= 0 u", "10 u", ">= 20 u"}},
      {"levels, automatic range", kColorLevels, true, {"<= 0 u", "<= 10 u", "<= 20 u"}},
      {"levels, fixed range", kColorLevels, false, {"<= 0 u", "<= 10 u", ">= 20 u"}},
      {"ratio levels, fixed range", kColorRatiosLevels, false, {"<= 0 u", "<= 10 u", ">= 20 u"}},
  };
  const int x = 200, y = 300;
  auto row = [&](int i) {
    const int ys = y - 22 * 3 + 22 * i;
    return bq_test::readBackBytes(x + 27, ys - 3, 150, 20);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Colorizer& z = *courbes_colorizer;
    z.mode = c.mode;
    z.autoRange = c.autoRange;
    z.requestedLevels = 3;
    range(z, 0, 20);
    glClear(GL_COLOR_BUFFER_BIT);
    z.draw(&calcul, x, y, 0);
    std::vector<std::vector<unsigned char>> drawn;
    for (int i = 0; i < 3; i++) {
      drawn.push_back(row(i));
      int lit = 0;
      for (size_t k = 0; k < drawn[i].size(); k += 3) lit += drawn[i][k + 1] > 128;
      EXPECT_GT(lit, 20) << "label " << i << " drawn";
    }
    for (int i = 0; i < 3; i++) {
      glClear(GL_COLOR_BUFFER_BIT);
      const int ys = y - 22 * 3 + 22 * i;
      const float* bg = bqOptionsList[kLegendBgColor].farray;
      glColor3f(bg[0], bg[1], bg[2]);
      glRectf(x, y + 1, x + 110, y + 1 - 22 * 3 - 44);
      glColor3f(0, 1, 0);
      daz_string_font(3, 12, 0, -1);
      daz_string_draw(c.labels[i].c_str(), 0, x + 28, ys + 4, 0);
      EXPECT_TRUE(row(i) == drawn[i]) << "label " << i << " is not \"" << c.labels[i] << "\"";
    }
  }
}

// A range narrower than one level is drawn from the colour of its min to
// that of its max: the legend shows both, each with its label.
TEST_F(ColorizerDrawTest, ANarrowRangeShowsBothItsEnds) {
  LegendAnalysis analysis;
  Calcul calcul(calculSingle);
  calcul.analysis = &analysis;
  Colorizer& z = *courbes_colorizer;
  z.levelsByStep = true;
  z.levelStep = 10;
  range(z, 3, 5);  // narrower than a level
  for (int mode : {kColorGradient, kColorLevels}) {
    SCOPED_TRACE(mode);
    z.mode = mode;
    z.init();
    glClear(GL_COLOR_BUFFER_BIT);
    z.draw(&calcul, 100, 300, 0);
    // Two entries from the top, 22 pixels apart, the first at the bottom.
    expectNear(at(113, 265), bytes(kBlue), 1, "the first entry: blue, as min is drawn");
    expectNear(at(113, 287), bytes(kRed), 1, "the second entry: red, as max is drawn");
    // The drawing, as the legend shows it: in the gradient from blue at min
    // to red at max; in levels the one band (min up to max) red, as its
    // upper edge, and only what lies below it blue.
    expectNear(bytes(colorOf(z, mode == kColorGradient ? 3.0f : 2.0f)), bytes(kBlue), 0, "blue as drawn");
    expectNear(bytes(colorOf(z, mode == kColorGradient ? 5.0f : 3.0f)), bytes(kRed), 0, "red as drawn");
    expectNear(bytes(colorOf(z, 5)), bytes(kRed), 0, "max is drawn red");
    expectNear(at(100, 212), {0, 0, 0}, 0, "the box ends 88 below its top");
    expectNear(at(100, 215), {179, 179, 179}, 1, "the box reaches 88 below its top");
    // The labels are min's and max's, drawn on their own as the legend draws
    // them.
    const std::vector<unsigned char> first = bq_test::readBackBytes(127, 253, 60, 20);
    const std::vector<unsigned char> second = bq_test::readBackBytes(127, 275, 60, 20);
    for (const auto& label : {std::make_pair(256, mode == kColorGradient ? "3 u" : "<= 3 u"),
                              std::make_pair(278, mode == kColorGradient ? "5 u" : "<= 5 u")}) {
      const float* bg = bqOptionsList[kLegendBgColor].farray;
      glColor3f(bg[0], bg[1], bg[2]);
      glRectf(127, label.first - 3, 187, label.first + 17);
      glColor3f(0, 1, 0);
      daz_string_font(3, 12, 0, -1);
      daz_string_draw(label.second, 0, 128, label.first + 4, 0);
    }
    EXPECT_TRUE(bq_test::readBackBytes(127, 253, 60, 20) == first) << "the first label is not min's";
    EXPECT_TRUE(bq_test::readBackBytes(127, 275, 60, 20) == second) << "the second label is not max's";
  }
}

// Over no range at all every value has min's colour: one entry says it.
TEST_F(ColorizerDrawTest, NoRangeShowsOneEntry) {
  LegendAnalysis analysis;
  Calcul calcul(calculSingle);
  calcul.analysis = &analysis;
  Colorizer& z = *courbes_colorizer;
  z.levelsByStep = true;
  z.levelStep = 10;
  range(z, 4, 4);
  z.draw(&calcul, 100, 300, 0);
  expectNear(at(113, 287), bytes(colorOf(z, 4)), 1, "the colour of min");
  expectNear(bytes(colorOf(z, 4)), bytes(kBlue), 0, "every value is drawn blue");
  // Below the entry only the box's background.
  expectNear(at(113, 255), {179, 179, 179}, 1, "no second entry");
  EXPECT_GT(greenIn(128, 278, 60, 18), 10);
}

// The colour scale stays inside the view whatever its level count: 60
// levels in the automatic range (the results window's "Relative") ran 1,364
// pixels down from the view's top, past its bottom, and min's end never
// showed. Drawn in views of several heights, the box ends 4 pixels above
// the view's bottom, or above the projection information drawn there (and
// drawn over it here, as the view does), min's swatch is its lowest and
// max's its highest, and the labels are those of a layout worked out here:
// entries as far apart as the room allows (22 pixels at most), labels at
// least 14 pixels apart, the two ends always labelled.
TEST_F(ColorizerDrawTest, TheScaleFitsTheViewAtAnyLevelCountWithBothEndsLabelled) {
  LegendAnalysis analysis;
  KindElement element(kElementZone);
  Calcul calcul(calculSingle);
  calcul.analysis = &analysis;
  calcul.element = &element;
  const struct {
    const char* what;
    int h;       // the view's height
    int levels;  // over 0 to levels - 1: one unit apart
    int mode;
    bool infos;  // the projection information shown
  } cases[] = {
      {"60 levels in 480 pixels", 480, 60, kColorGradient, false},
      {"60 levels in the program's view", 437, 60, kColorLevels, true},
      {"60 levels in 200 pixels", 200, 60, kColorGradient, false},
      {"60 levels in 200 pixels over the information", 200, 60, kColorLevels, true},
      {"10 levels, room enough", 480, 10, kColorGradient, true},
  };
  const Projection* parallel = bqGetDefaultProjection(kProjParallel);
  const int w = 640;
  const float* bg = bqOptionsList[kLegendBgColor].farray;
  const std::array<int, 3> legendBg = bytes({bg[0], bg[1], bg[2]});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Colorizer& z = *courbes_colorizer;
    z.mode = c.mode;
    z.autoRange = 1;
    z.levelsByStep = 0;
    z.requestedLevels = c.levels;
    range(z, 0, static_cast<float>(c.levels - 1));
    ASSERT_EQ(z.levelCount, c.levels);
    bqSetOption(kProjInfosOn, c.infos);
    glClear(GL_COLOR_BUFFER_BIT);
    courbesDrawEchelleValeurs(&calcul, 0, 0, w, c.h);
    if (c.infos) {
      // Over the view's own viewport, as the view draws it.
      glViewport(0, 0, w, c.h);
      glDrawProjectionInfos(nullptr, parallel, w, c.h);
    }

    // The layout: the box's top 42 below the view's top, its first entry 22
    // below that, the last entry 28 above the box's bottom at `bottom` when
    // the entries 22 apart would run below it.
    const int bottom = 4 + (c.infos ? 55 : 0);
    const float top = c.h - 42.0f;
    const bool fits = top + 1 - 22.0f * c.levels - 44 >= bottom;
    const float pitch = fits ? 22.0f : std::fmin(22.0f, (top - 22 - 6 - bottom) / (c.levels - 1));
    const float square = pitch * 18 / 22;
    auto entryY = [&](int i) { return top - 22 - pitch * (c.levels - 1 - i); };
    const int every = pitch >= 14 ? 1 : static_cast<int>(std::ceil(14 / pitch));
    if (!fits && !c.infos) {
      expectNear(at(100, bottom), legendBg, 1, "the box reaches the margin");
      expectNear(at(100, bottom - 1), {0, 0, 0}, 0, "and stops there, inside the view");
    }
    ASSERT_GE(entryY(0) - 2, static_cast<float>(bottom)) << "the first entry's shadow lies in the view";
    const Rgb lowest = colorOf(z, 0), highest = colorOf(z, z.max);
    const float* first = c.mode == kColorLevels ? z.levelColors[0] : lowest.data();
    const float* last = c.mode == kColorLevels ? z.levelColors[c.levels - 1] : highest.data();
    expectNear(at(13, static_cast<int>(entryY(0) + square / 2)), bytes({first[0], first[1], first[2]}), 1,
               "min's swatch, at the bottom");
    expectNear(at(13, static_cast<int>(entryY(c.levels - 1) + square / 2)), bytes({last[0], last[1], last[2]}), 1,
               "max's swatch, at the top");

    // The labels' column, against the labels of the layout drawn alone.
    const int x0 = 27, y0 = bottom, cw = 100, ch = static_cast<int>(top) - 4 - y0;
    const std::vector<unsigned char> drawn = bq_test::readBackBytes(x0, y0, cw, ch);
    // Drawn over the same viewport as the legend: text placed between
    // pixels rounds alike.
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(0, 0, w, c.h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, c.h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glColor3f(bg[0], bg[1], bg[2]);
    glRectf(0, top + 1, 110, fits ? top + 1 - 22.0f * c.levels - 44 : bottom);
    glColor3f(0, 1, 0);
    daz_string_font(3, 12, 0, -1);
    int labels = 0;
    for (int i = 0; i < c.levels; i++) {
      if (!(i == 0 || i == c.levels - 1 || (i % every == 0 && c.levels - 1 - i >= every))) continue;
      const std::string text = (c.mode == kColorLevels ? "<= " : "") + std::to_string(i) + " u";
      daz_string_draw(text.c_str(), 0, 28, entryY(i) + square / 2 - 5, 0);
      labels++;
    }
    EXPECT_TRUE(bq_test::readBackBytes(x0, y0, cw, ch) == drawn) << "the labels are not those of the layout";
    EXPECT_GT(greenIn(28, static_cast<int>(entryY(0)) - 6, 60, 18), 10) << "min's label";
    EXPECT_GT(greenIn(28, static_cast<int>(entryY(c.levels - 1)) - 6, 60, 18), 10) << "max's label";
    if (!fits) {
      EXPECT_LT(labels, c.levels) << "too close for every label";
    }
  }
}

TEST_F(ColorizerDrawTest, ValueGraphPlotsTheValuesInTheirColours) {
  Colorizer& z = *courbes_colorizer;
  range(z, 0, 10);
  LegendAnalysis analysis;
  float values[] = {0, 5, 10, 5};
  // Origin (100, 30); vertical scale 280 / 10; 130 pixels between points.
  courbesDrawCourbesValeurs(&analysis, values, 4, 0, 0, 640, 300);
  // The strongest red near the middle of the segment from value 5 to 10.
  int best = -1;
  std::array<int, 3> mid{};
  for (int dy = -2; dy <= 2; dy++) {
    auto px = at(295, 240 + dy);
    if (px[0] > best) best = px[0], mid = px;
  }
  expectNear(mid, bytes(colorOf(z, 7.5f)), 12, "between 5 and 10");
  // A grey stem under each point but the first.
  auto stem = at(230, 100)[0] ? at(230, 100) : at(229, 100);
  expectNear(stem, {191, 191, 191}, 1, "stem");
  expectNear(at(100, 100)[2] ? at(100, 100) : at(99, 100), {0, 0, 128}, 1, "vertical axis");
  // The colour bar at x 5, shaded from min to max.
  expectNear(at(5, 32), bytes(kBlue), 8, "bar bottom");
  expectNear(at(5, 308), bytes(kRed), 8, "bar top");

  // All values 0 on a range of nothing: the curve lies on the zero line.
  glClear(GL_COLOR_BUFFER_BIT);
  range(z, 0, 0);
  float zeros[] = {0, 0, 0, 0};
  courbesDrawCourbesValeurs(&analysis, zeros, 4, 0, 0, 640, 300);
  auto above = bq_test::readBackBytes(103, 33, 500, 260);
  int lit = 0;
  for (unsigned char b : above) lit += b != 0;
  EXPECT_EQ(lit, 0) << "nothing above the zero line";
  auto zeroLine = at(400, 30);
  EXPECT_TRUE(zeroLine[0] > 0 || at(400, 29)[0] > 0 || at(400, 31)[0] > 0);

  // Ranges that give no scale or a huge one still end.
  range(z, 5, 1);
  courbesDrawCourbesValeurs(&analysis, values, 4, 0, 0, 640, 300);
  range(z, 0, 1e30f);
  courbesDrawCourbesValeurs(&analysis, values, 4, 0, 0, 640, 300);
  courbesDrawCourbesValeurs(&analysis, values, 0, 0, 0, 640, 300);
  courbesDrawCourbesValeurs(&analysis, nullptr, 4, 0, 0, 640, 300);
}

}  // namespace
