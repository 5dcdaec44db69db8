// Sky opening checked against the open share of the hemisphere computed by
// hand, and its record, texts and panel.
#include "analyses/sky_opening.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "calcul_test_util.h"

using namespace calc_test;

namespace {

constexpr double kPi = 3.14159265358979;

// Solid angle of the rectangle [0, x] x [0, y] of a plane at distance d,
// seen from the foot of the perpendicular at the origin; odd in x and in y,
// so that the solid angle of any rectangle of the plane follows by
// inclusion and exclusion of its corners.
double corner(double x, double y, double d) {
  return std::atan(x * y / (d * std::sqrt(x * x + y * y + d * d)));
}
double rectangle(double x0, double y0, double x1, double y1, double d) {
  return corner(x1, y1, d) - corner(x0, y1, d) - corner(x1, y0, d) + corner(x0, y0, d);
}
// The open share of the hemisphere, in percent, when faces that do not
// overlap as seen from the eye hide `hidden` steradians.
double openPercent(double hidden) { return 100.0 * (1.0 - hidden / (2.0 * kPi)); }

struct SkyCase {
  const char* name;
  // Faces of the scene, the sample point at the origin (eye 1.6 above it).
  std::vector<std::vector<float>> faces;
  double expected;  // percent
};

constexpr float L = 2000.0f;  // half length of a "long" wall
constexpr float E = kEyeHeight;

std::vector<float> wallAlongX(float y, float top) { return {-L, y, 0, L, y, 0, L, y, top, -L, y, top}; }
std::vector<float> roofAt(float x0, float y0, float x1, float y1, float z) {
  return {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
}

// Every hidden part is a rectangle of a plane parallel to a face of the
// eye's frame, whose solid angle has the closed form of `rectangle`: a wall
// at distance D hides 2 atan(L h / (D sqrt(L^2 + h^2 + D^2))), which tends
// to 2 atan(h / D) (a lune) as the wall grows long; a square roof of half
// side a at height h hides 4 arcsin(a^2 / (a^2 + h^2)).
std::vector<SkyCase> skyCases() {
  return {
      {"open sky", {}, 100.0},
      {"ground below the eye", {roofAt(-500, -500, 500, 500, 0)}, 100.0},
      {"long wall, top 45 degrees up", {wallAlongX(10, E + 10)}, openPercent(rectangle(-L, 0, L, 10, 10))},
      {"long wall, close", {wallAlongX(5, E + 10)}, openPercent(rectangle(-L, 0, L, 10, 5))},
      {"long wall, far and low", {wallAlongX(-20, E + 5)}, openPercent(rectangle(-L, 0, L, 5, 20))},
      {"middle of a long street canyon",
       {wallAlongX(-10, E + 10), wallAlongX(10, E + 10)},
       openPercent(2 * rectangle(-L, 0, L, 10, 10))},
      {"long street canyon, uneven sides",
       {wallAlongX(-6, E + 18), wallAlongX(12, E + 4)},
       openPercent(rectangle(-L, 0, L, 18, 6) + rectangle(-L, 0, L, 4, 12))},
      {"square roof centred above", {roofAt(-5, -5, 5, 5, E + 5)},
       openPercent(4 * std::asin(25.0 / 50.0))},
      {"wide square roof", {roofAt(-20, -20, 20, 20, E + 6)}, openPercent(rectangle(-20, -20, 20, 20, 6))},
      {"roof off the axis", {roofAt(2, -3, 12, 7, E + 4)}, openPercent(rectangle(2, -3, 12, 7, 4))},
      {"roof covering the disc", {roofAt(-10000, -10000, 10000, 10000, E + 1)}, 0.0},
      // Faces behind a nearer wall that they do not rise above, left out of
      // the drawing, hide nothing more: a lower wall, a box's walls and roof.
      {"long wall, lower wall and box behind",
       {wallAlongX(10, E + 10), wallAlongX(25, E + 12), roofAt(-5, 15, 5, 20, E + 5),
        {-5, 15, 0, 5, 15, 0, 5, 15, E + 5, -5, 15, E + 5}, {-5, 20, 0, 5, 20, 0, 5, 20, E + 5, -5, 20, E + 5}},
       openPercent(rectangle(-L, 0, L, 10, 10))},
      // A far wall, twenty times as long at twenty times the distance, rises
      // above the near one at every azimuth (its top at twice the near top's
      // slope): it hides all that the near one hides, and more.
      {"long wall, far wall rising above it",
       {wallAlongX(10, E + 10), {-20 * L, 200, 0, 20 * L, 200, 0, 20 * L, 200, E + 400, -20 * L, 200, E + 400}},
       openPercent(rectangle(-20 * L, 0, 20 * L, 400, 200))},
  };
}

class SkyOpeningTest : public CalculTest {
 protected:
  Groupe* build(const SkyCase& c) {
    Groupe* g = scene("/scenes/sky.urb");
    for (const auto& f : c.faces) face(g, f);
    return g;
  }
  // The opening of the point, through the analysis as a computation calls it.
  float opening(Groupe* g, std::vector<float> p) {
    Analysis* so = analysis(kSkyOpening);
    so->groupe = g;
    so->computeOnePoint(p.data());
    return _ovdc_res;
  }
};

// The isoaire projection keeps areas: a pixel of the 100-pixel disc stands
// for 1 / 31,410 of the hemisphere (0.0032 %). The faces are filled at
// pixel centres and their curved edges are drawn as chords within a
// fraction of a pixel, so the count is off by at most about half a pixel
// along the outline of the hidden part: the horizon arcs it reaches (at most
// the whole rim, 628 pixels) and its upper edge (at most a diameter, 200
// pixels, twice for a canyon): 0.5 x (628 + 400) / 31,410 = 1.6 % at the
// very worst. Errors of opposite sign along an outline cancel, and none of
// these cases differs by more than 0.15 %; 0.5 % still tells the isoaire
// apart from the other spherical projections (the equidistant or the
// stereographic one shifts the long wall's 75 % by more than 5 %).
constexpr double kTolerance = 0.5;

TEST_F(SkyOpeningTest, MatchesTheOpenShareOfTheHemisphere) {
  for (const SkyCase& c : skyCases()) {
    SCOPED_TRACE(c.name);
    Groupe* g = build(c);
    const double got = 100.0 * opening(g, {0, 0, 0});
    EXPECT_NEAR(got, c.expected, kTolerance);
  }
}

// A wall whose top zig-zags across eye height: its projection reaches the
// horizon several times, and the clipped ring runs along the rim more than
// once, so that the tessellator must make new points where its edges cross.
// The same wall cut into convex pieces (one trapezoid per top segment) hides
// the same part of the sky; so does the wall seen from behind.
TEST_F(SkyOpeningTest, AWallWhoseTopCrossesEyeHeightHidesWhatItsConvexPiecesHide) {
  const struct {
    const char* name;
    float high, low;  // the top's heights above the eye at alternate points
    int segments;
  } cases[] = {{"4 up 2 down, 8 segments", 4, -2, 8},
               {"6 up 1 down, 12 segments", 6, -1, 12},
               {"3 up 3 down, 6 segments", 3, -3, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const float y = 8, x0 = -30, width = 60.0f / c.segments;
    std::vector<float> xs, tops;
    for (int i = 0; i <= c.segments; i++) {
      xs.push_back(x0 + width * i);
      tops.push_back(E + (i % 2 ? c.low : c.high));
    }
    // One concave face: the bottom edge, then the top from right to left.
    std::vector<float> whole = {xs.front(), y, 0, xs.back(), y, 0};
    for (int i = c.segments; i >= 0; i--) whole.insert(whole.end(), {xs[i], y, tops[i]});
    Groupe* concave = scene("/scenes/zigzag.urb");
    face(concave, whole);
    ASSERT_EQ(concave->contours[0].convex, 0);

    Groupe* pieces = scene("/scenes/zigzag-pieces.urb");
    for (int i = 0; i < c.segments; i++)
      face(pieces, {xs[i], y, 0, xs[i + 1], y, 0, xs[i + 1], y, tops[i + 1], xs[i], y, tops[i]});

    const double split = 100.0 * opening(pieces, {0, 0, 0});
    const double one = 100.0 * opening(concave, {0, 0, 0});
    EXPECT_LT(split, 99.0) << "the wall hides part of the sky";
    EXPECT_NEAR(one, split, kTolerance);
    // From the other side of the wall, at the same distance.
    EXPECT_NEAR(100.0 * opening(concave, {0, 2 * y, 0}), split, kTolerance);
  }
}

}  // namespace

namespace {

TEST_F(SkyOpeningTest, ARunStoresPercentsPointByPoint) {
  const SkyCase wall = skyCases()[2];
  Groupe* g = build(wall);
  PointElement* e = points("P", {0, 0, 0, 0, 0, 100, 0, 20, 0});
  Calcul* c = bqCreateCalcul(analysis(kSkyOpening), g, e, false);
  c->Execute(false);
  ASSERT_EQ(c->state, calculComplete);
  const std::string bytes = bq_test::readFile(c->resPath);
  float r[3];
  ASSERT_GE(bytes.size(), sizeof r);
  memcpy(r, bytes.data() + bytes.size() - sizeof r, sizeof r);
  EXPECT_NEAR(r[0], wall.expected, kTolerance);
  EXPECT_EQ(r[1], 100.0f) << "above the wall";
  // Beyond the wall, 10 units behind it: the same wall seen from the other side.
  EXPECT_NEAR(r[2], wall.expected, kTolerance);
}

TEST_F(SkyOpeningTest, RecordsTitlesAndFormats) {
  Analysis* so = analysis(kSkyOpening);
  FILE* f = tmpfile();
  _ovdc_res = 0.375f;
  so->writePointResult(f);
  EXPECT_EQ(ftell(f), 4);
  EXPECT_EQ(_ovdc_res, 37.5f);
  rewind(f);
  EXPECT_EQ(so->readPointResult(f), 37.5f);
  EXPECT_EQ(so->readPointResult(f), kElementNoValue) << "past the last record";
  rewind(f);
  float v = 0;
  so->readCompletePointResult(f, &v, true);
  EXPECT_EQ(v, 37.5f);
  fclose(f);

  const struct {
    int percent;
    float value;
    const char* text;
  } formats[] = {{1, 12.5f, "13"}, {1, -12.5f, "-13"}, {1, 12.4f, "12"}, {0, 12.54f, "12.5"}, {0, -3.0f, "-3.0"},
                 // Values a damaged results file may hold: no int holds them.
                 {1, INFINITY, "-"}, {1, -INFINITY, "-"}, {1, std::nanf(""), "-"}, {1, 1.35e7f * 1e3f, "-"},
                 {1, -3e9f, "-"}, {1, 2147483520.0f, "2147483520"}, {1, -2147483520.0f, "-2147483520"}};
  char text[64];
  for (const auto& c : formats) {
    bqSetOption(kCompareInPercent, c.percent);
    so->formatValue(c.value, text);
    EXPECT_STREQ(text, c.text);
  }
  for (int type : {kElementPoints, kElementPolyline, kElementZone, kElementMulti}) {
    so->resultsTitle(text, type);
    EXPECT_STREQ(text, type == kElementPoints ? ">>" : "Sky Opening [ % ]");
  }
  EXPECT_EQ(so->clearSiteValue(), 100.0f);
  float clear = 0;
  so->clearSiteCompleteValues(&clear);
  EXPECT_EQ(clear, 100.0f);
  const float values[8] = {0, 0, 0, 11, 1, 1, 1, 22};
  EXPECT_EQ(so->promePointValue(1, const_cast<float*>(values)), 22.0f);
  EXPECT_EQ(so->pointResultSize(), 1);
  EXPECT_STREQ(so->acronyme(), "SO");
  EXPECT_NEAR(surf_tot, 31410.025f, 0.01f);
}

// The panel of a selected point: the view from the point, a disc of ray 100
// centred 120 pixels below its row at x 110.
TEST_F(SkyOpeningTest, ThePanelShowsThePointsView) {
  Analysis* so = analysis(kSkyOpening);
  Groupe* g = scene("/scenes/panel.urb");
  so->groupe = g;
  PointElement* e = points("P", {0, 0, 0, 1, 1, 1});
  e->pointOn(2);
  float values[8] = {0, 0, 0, 40, 1, 1, 1, 60};
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  e->drawResults(so, values, 0, 0, W, H);
  const float* sky = bqOptionsList[kSkyColor].farray;
  const std::vector<unsigned char> disc = bq_test::readBackBytes(110 + 60, H - 80 - 120, 1, 1);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(disc[k], std::lround(sky[k] * 255), 2);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, W, 0, H, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  EXPECT_EQ(so->drawPointResult(e, 0, 300, W, H, values), 60);
  e->pointOn(0);
  EXPECT_EQ(so->drawPointResult(e, 0, 300, W, H, values), 300);
}

}  // namespace

// A flat box seen from points on its roof: its walls and roof lie below
// every eye, the whole sky is open from each point, one after the other.
TEST_F(SkyOpeningTest, PointsOnTheRoofOfALowBoxSeeTheWholeSky) {
  Groupe* g = scene("/scenes/box.urb");
  const float x0 = 0, y0 = 0, x1 = 300, y1 = 200, z = 50;
  face(g, roofAt(x0, y0, x1, y1, z));
  face(g, roofAt(x0, y0, x1, y1, 0));
  face(g, {x0, y0, 0, x1, y0, 0, x1, y0, z, x0, y0, z});
  face(g, {x1, y0, 0, x1, y1, 0, x1, y1, z, x1, y0, z});
  face(g, {x1, y1, 0, x0, y1, 0, x0, y1, z, x1, y1, z});
  face(g, {x0, y1, 0, x0, y0, 0, x0, y0, z, x0, y1, z});
  const float points[][3] = {{150, 100, z}, {100, 60, z}, {280, 190, z}, {1, 1, z}, {150, 100, z}};
  for (const auto& p : points) {
    SCOPED_TRACE(::testing::Message() << p[0] << " " << p[1]);
    EXPECT_NEAR(100.0 * opening(g, {p[0], p[1], p[2]}), 100.0, 0.01);
  }
}

TEST_F(SkyOpeningTest, PointsComputedTogetherGetTheirOwnValues) {
  // Every case's scene, from points scattered about the eye: counted
  // together on several threads, each point gets exactly the value it gets
  // alone, whatever thread counts it and whatever is counted beside it. A
  // missing point gets no value and moves none of the others.
  Analysis* so = analysis(kSkyOpening);
  ASSERT_GE(so->pointsAtOnce(), 2) << "the test view holds several squares";
  ASSERT_GE(kSkyPointsAtOnce, 10) << "a batch holds several frames";
  for (const SkyCase& c : skyCases()) {
    SCOPED_TRACE(c.name);
    Groupe* g = build(c);
    so->groupe = g;
    std::vector<std::vector<float>> points;
    for (int i = 0; i < 10; ++i)
      points.push_back({3.1f * std::cos(1.7f * i) * (i % 3), 2.3f * std::sin(1.7f * i) * (i % 4), 0.1f * (i % 2)});
    std::vector<float> alone;
    for (auto& p : points) {
      so->computeOnePoint(p.data());
      alone.push_back(_ovdc_res);
    }
    for (int shift = 0; shift < 2; ++shift) {
      std::vector<float*> batch;
      for (size_t i = shift; i < points.size(); ++i) batch.push_back(i == 6 ? nullptr : points[i].data());
      so->computePoints(batch.data(), (int)batch.size());
      for (size_t k = 0; k < batch.size(); ++k) {
        so->takeResult((int)k);
        if (!batch[k]) {
          EXPECT_EQ(_ovdc_res, kElementNoValue) << "the missing point";
          continue;
        }
        EXPECT_EQ(_ovdc_res, alone[k + shift]) << "point " << k + shift << " in square " << k;
      }
    }
  }
}

TEST_F(SkyOpeningTest, BatchesGrowToAboutATenthOfASecond) {
  // One frame before any point is computed; after quick points, as many
  // whole frames as take about a tenth of a second, never more than a
  // batch holds.
  SkyOpening so;
  so.groupe = build(skyCases()[0]);
  const int frame = so.pointsAtOnce();
  ASSERT_GE(frame, 2);
  std::vector<std::vector<float>> points(frame, std::vector<float>{0, 0, 0});
  std::vector<float*> batch;
  for (auto& p : points) batch.push_back(p.data());
  // The first batch also starts the threads and finds the rim: the second
  // is timed as any other.
  so.computePoints(batch.data(), frame);
  so.computePoints(batch.data(), frame);
  const int after = so.pointsAtOnce();
  EXPECT_GT(after, frame) << "open-sky points take far less than a hundredth of a second";
  EXPECT_EQ(after % frame, 0) << "whole frames";
  EXPECT_LE(after, kSkyPointsAtOnce);
}
