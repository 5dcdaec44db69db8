#include <gtest/gtest.h>
// clang-format off
#include <FL/gl.h>
// clang-format on
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/calcul.h"
#include "analyses/colorizer.h"
#include "analyses/element.h"
#include "analyses/sky_opening.h"
#include "analyses/surface_element.h"
#include "core/locale.h"
#include "core/options.h"
#include "model/projection.h"
#include "model/registry.h"
#include "model/scene.h"
#include "tests/analyses/calcul_test_util.h"
#include "tests/analyses/sample_walk.h"
#include "tests/support/recording_bq.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/test_env.h"
#include "toolkit/daz_draw.h"

namespace {

using bq_test::floatsOf;
using bq_test::runOn;
using bq_test::SampleAnalysis;
using bq_test::textOf;
using bq_test::Vec3;

SurfaceElement* zone(const std::vector<float>& p, float step, Vec3 o = {0, 0, 1}) {
  Element* e = elementCreate(nullptr, kElementZone, static_cast<int>(p.size() / 3), p.data(), step,
                             o[0], o[1], o[2], false, false);
  return dynamic_cast<SurfaceElement*>(e);
}

// ---- An inside test of our own, to check the samples against ----

// Whether (u, v) lies inside the polygon or on its outline (crossings of a
// ray towards +u; the outline within a small tolerance).
bool insideOrOn(float u, float v, const std::vector<std::array<float, 2>>& poly) {
  const size_t n = poly.size();
  bool inside = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const auto& a = poly[i];
    const auto& b = poly[j];
    // On the edge a-b?
    const float du = b[0] - a[0], dv = b[1] - a[1];
    const float len2 = du * du + dv * dv;
    float t = len2 > 0 ? ((u - a[0]) * du + (v - a[1]) * dv) / len2 : 0;
    t = std::max(0.0f, std::min(1.0f, t));
    const float eu = a[0] + t * du - u, ev = a[1] + t * dv - v;
    if (eu * eu + ev * ev < 1e-6f) return true;
    if ((a[1] > v) != (b[1] > v) && u < a[0] + (v - a[1]) * du / dv) inside = !inside;
  }
  return inside;
}

// The points of the polygon seen along one axis (dropping that coordinate).
std::vector<std::array<float, 2>> flatten(const std::vector<float>& p, int axis) {
  const int u = axis == 0 ? 1 : 0, v = axis == 2 ? 1 : 2;
  std::vector<std::array<float, 2>> poly;
  for (size_t i = 0; i + 2 < p.size(); i += 3) poly.push_back({p[i + u], p[i + v]});
  return poly;
}

class ZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    optionsInit();
    glyphesInit();
    computed_points = 0;
    localLoadStrings((bq_test::appTree() + "Annexes/locale/ls_EN.txt").c_str());
  }
  void TearDown() override {
    glyphesDestroy(true);
    localCleanStrings();
  }
  std::vector<bq_test::RecordedMessage>& messages() { return guard.bq.messages; }
  // Whether the message is the locale text of the key, arguments filled in.
  static bool fromKey(const bq_test::RecordedMessage& m, const char* key) {
    const std::string format = getLS(key, true);
    const std::string lead = format.substr(0, format.find('%'));
    return lead != key && m.text.compare(0, lead.size(), lead) == 0;
  }
  bq_test::RecordingBQGuard guard;
};

// ---- The grid ----

TEST_F(ZoneTest, TheGridSpansTheZoneInItsPlaneAndItsSamplesAreTheNodesInside) {
  struct Case {
    const char* what;
    std::vector<float> points;
    float step;
    int axis;  // the coordinate solved from the plane
    int columns, rows;
    Vec3 origin, u, v;
    int inside;
  } cases[] = {
      {"square 10 by 10 in z = 0, step 1",
       {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0}, 1, 2, 11, 11, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 121},
      {"step 3: 3.33 steps make 3",
       {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0}, 3, 2, 4, 4, {0, 0, 0}, {10 / 3.0f, 0, 0},
       {0, 10 / 3.0f, 0}, 16},
      {"step 4: 2.5 steps make 2",
       {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0}, 4, 2, 3, 3, {0, 0, 0}, {5, 0, 0}, {0, 5, 0}, 9},
      {"a concave L, its notch left out",
       {0, 0, 1, 10, 0, 1, 10, 4, 1, 4, 4, 1, 4, 10, 1, 0, 10, 1}, 1, 2, 11, 11, {0, 0, 1},
       {1, 0, 0}, {0, 1, 0}, 85},
      {"a triangle", {0, 0, 0, 10, 0, 0, 0, 10, 0}, 1, 2, 11, 11, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 66},
      {"a gentle slope z = x / 2: steps along the slope",
       {0, 0, 0, 10, 0, 5, 10, 10, 5, 0, 10, 0}, 1, 2, 12, 11, {0, 0, 0}, {10 / 11.0f, 0, 5 / 11.0f},
       {0, 1, 0}, 132},
      {"a steep slope x = z / 10: the x axis is solved",
       {0, 0, 0, 1, 0, 10, 1, 10, 10, 0, 10, 0}, 1, 0, 11, 11, {0, 0, 0}, {0, 1, 0}, {0.1f, 0, 1},
       121},
      {"a vertical zone in x = 5: the grid runs along y and z",
       {5, 0, 0, 5, 10, 0, 5, 10, 4, 5, 0, 4}, 1, 0, 11, 5, {5, 0, 0}, {0, 1, 0}, {0, 0, 1}, 55},
      {"a vertical zone in y = 2: the grid runs along x and z",
       {0, 2, 0, 10, 2, 0, 10, 2, 3, 0, 2, 3}, 1, 1, 11, 4, {0, 2, 0}, {1, 0, 0}, {0, 0, 1}, 44},
      {"a vertical zone in x = y",
       {0, 0, 0, 10, 10, 0, 10, 10, 5, 0, 0, 5}, 1, 0, 15, 6, {0, 0, 0}, {10 / 14.0f, 10 / 14.0f, 0},
       {0, 0, 1}, 90},
      // Narrower than half a step: a single row of nodes, on the origin side.
      {"narrower than half a step", {0, 0, 0, 10, 0, 0, 10, 0.4f, 0, 0, 0.4f, 0}, 1, 2, 11, 1,
       {0, 0, 0}, {1, 0, 0}, {0, 0.4f, 0}, 11},
      {"smaller than half a step both ways", {0, 0, 0, 0.3f, 0, 0, 0.3f, 0.3f, 0, 0, 0.3f, 0}, 1, 2,
       1, 1, {0, 0, 0}, {0.3f, 0, 0}, {0, 0.3f, 0}, 1},
      {"a thin slanted strip: only its first corner is on the row", {0, 0, 0, 10, 0.2f, 0, 10, 0.45f, 0, 0, 0.25f, 0},
       1, 2, 11, 1, {0, 0, 0}, {1, 0, 0}, {0, 0.45f, 0}, 1},
      {"a thin vertical wall: a single row at its foot", {0, 3, 0, 8, 3, 0, 8, 3, 0.3f, 0, 3, 0.3f}, 2, 1,
       5, 1, {0, 3, 0}, {2, 0, 0}, {0, 0, 0.3f}, 5},
      {"a zone in a step: no grid node falls inside", {5, 0, 0, 10, 5, 0, 5, 10, 0, 0, 5, 0}, 10, 2, 2,
       2, {0, 0, 0}, {10, 0, 0}, {0, 10, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SurfaceElement* e = zone(c.points, c.step);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->gridColumns, c.columns);
    EXPECT_EQ(e->gridRows, c.rows);
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(e->gridOrigin[k], c.origin[k], 1e-4) << k;
      EXPECT_NEAR(e->gridStepU[k], c.u[k], 1e-4) << k;
      EXPECT_NEAR(e->gridStepV[k], c.v[k], 1e-4) << k;
    }
    EXPECT_EQ(e->totalCountOn(), c.columns * c.rows);
    EXPECT_EQ(e->countOn(), c.inside);

    // The samples are the nodes inside, rows in order, every one on the plane.
    const auto poly = flatten(c.points, c.axis);
    const int u = c.axis == 0 ? 1 : 0, v = c.axis == 2 ? 1 : 2;
    std::vector<Vec3> expected;
    for (int r = 0; r < c.rows; r++)
      for (int col = 0; col < c.columns; col++) {
        Vec3 node;
        for (int k = 0; k < 3; k++) node[k] = c.origin[k] + col * c.u[k] + r * c.v[k];
        if (insideOrOn(node[u], node[v], poly)) expected.push_back(node);
      }
    EXPECT_EQ(static_cast<int>(expected.size()), c.inside);
    SampleAnalysis a;
    FILE* file = tmpfile();
    EXPECT_TRUE(runOn(e, &a, file, 0));
    ASSERT_EQ(a.computed.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
      const Vec3& p = a.computed[i];
      for (int k = 0; k < 3; k++) EXPECT_NEAR(p[k], expected[i][k], 1e-3) << "sample " << i;
      EXPECT_NEAR(e->plan[0] * p[0] + e->plan[1] * p[1] + e->plan[2] * p[2] + e->plan[3], 0, 1e-3);
    }
    fclose(file);
    delete e;
  }
  EXPECT_TRUE(messages().empty());
}

TEST_F(ZoneTest, CollinearFirstPointsGiveTheHorizontalPlaneThroughTheFirst) {
  SurfaceElement* e = zone({0, 0, 2, 5, 0, 2, 10, 0, 2, 10, 10, 2, 0, 10, 2}, 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::vector<float>(e->plan, e->plan + 4), std::vector<float>({0, 0, 1, -2}));
  EXPECT_EQ(e->gridColumns, 11);
  EXPECT_EQ(e->gridRows, 11);
  EXPECT_EQ(e->countOn(), 121);
  EXPECT_EQ(e->gridOrigin[2], 2.0f);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].kind, "notify");
  EXPECT_EQ(messages()[0].text, "Undefined analysis element plan, using (0,0,1)");
  delete e;
}

TEST_F(ZoneTest, TheFactoryAndTheTextReaderMakeZones) {
  SurfaceElement* e = zone({0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0}, 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->type, kElementZone);
  EXPECT_FLOAT_EQ(e->alpha, 0.3f);
  // A new step lays the grid again.
  EXPECT_EQ(elementCreate(e, kElementZone, 4, e->_points, 5, 0, 0, 1, false, false), e);
  EXPECT_EQ(e->totalCountOn(), 9);
  // Moving the zone moves its grid.
  e->transforme(-10, 0, 0, 0, 1, false, false, false);
  EXPECT_EQ(e->gridOrigin[0], 10.0f);
  delete e;

  FILE* file = tmpfile();
  fputs("132 3 2.000000 0 0 1 0 1 0\n0 0 0\n4 0 0\n0 4 0", file);
  rewind(file);
  Element* read = elementRead(file);
  fclose(file);
  ASSERT_NE(dynamic_cast<SurfaceElement*>(read), nullptr);
  EXPECT_EQ(read->totalCountOn(), 9);
  EXPECT_EQ(read->countOn(), 6);
  delete read;
}

// Points on one line (a point repeated included) enclose no area: no zone is
// made of them, by the factory, by an update or by the text reader, which
// says why. A zone whose first three points only are on a line is made.
TEST_F(ZoneTest, PointsOnOneLineMakeNoZone) {
  const struct {
    const char* what;
    std::vector<float> points;
    bool area;
  } cases[] = {
      {"three points along x", {0, 0, 0, 10, 0, 0, 20, 0, 0}, false},
      {"the middle point 4 mm off the line", {0, 0, 0, 10, 0, 0, 5, 0.004f, 0}, false},
      {"the middle point 10 mm off the line", {0, 0, 0, 10, 0, 0, 5, 0.01f, 0}, true},
      {"one point four times", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, false},
      {"points closer than 5 mm", {0, 0, 0, 0, 0, 0, 0, 0, 0.004f}, false},
      {"a vertical line gone up and back", {5, 5, 0, 5, 5, 3, 5, 5, 9, 5, 5, 3}, false},
      {"a slanted line with its ends first", {0, 0, 0, 30, 40, 12, 15, 20, 6, 6, 8, 2.4f}, false},
      {"the first three on a line, the fourth off", {0, 0, 0, 5, 0, 0, 10, 0, 0, 10, 10, 0}, true},
      {"far from the origin, on a line", {500000, 6000000, 100, 500100, 6000000, 100, 500050, 6000000, 100}, false},
      {"far from the origin, a metre wide", {500000, 6000000, 100, 500100, 6000000, 100, 500050, 6000001, 100}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = static_cast<int>(c.points.size() / 3);
    EXPECT_EQ(elementZoneEnclosesArea(c.points.data(), n), c.area);
    SurfaceElement* e = zone(c.points, 1);
    EXPECT_EQ(e != nullptr, c.area);
    delete e;
    // The text block of such a zone reads as nothing, and the reader is
    // told why.
    std::string block = "132 " + std::to_string(n) + " 1.0 0 0 1 0 0 1";
    for (float v : c.points) block += " " + std::to_string(v);
    FILE* file = tmpfile();
    fputs(block.c_str(), file);
    rewind(file);
    ElementRefusal why;
    why.flatZone = !c.area;
    Element* read = elementRead(file, &why);
    fclose(file);
    EXPECT_EQ(read != nullptr, c.area);
    EXPECT_EQ(why.flatZone, !c.area);
    EXPECT_FALSE(why.badStep);
    delete read;
  }

  // A zone given points on a line keeps its own.
  SurfaceElement* square = zone({0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0}, 1);
  ASSERT_NE(square, nullptr);
  const std::vector<float> line = {0, 0, 0, 10, 0, 0, 20, 0, 0};
  EXPECT_EQ(elementCreate(square, kElementZone, 3, line.data(), 1, 0, 0, 1, false, false), nullptr);
  EXPECT_EQ(square->nbPoints, 4);
  EXPECT_EQ(std::vector<float>(square->_points, square->_points + 12),
            std::vector<float>({0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0}));
  EXPECT_EQ(square->countOn(), 121);
  delete square;

  // A group with a flat zone among its parts reads as nothing either.
  FILE* file = tmpfile();
  fputs("133 2\n130 1 1.0 0 0 1 0 0 1\n0 0 0\n132 3 1.0 0 0 1 0 0 1\n0 0 0\n1 1 1\n2 2 2", file);
  rewind(file);
  ElementRefusal why;
  EXPECT_EQ(elementRead(file, &why), nullptr);
  EXPECT_TRUE(why.flatZone);
  EXPECT_FALSE(why.badStep);
  fclose(file);
  // Nothing is said here (the readers tell the user) but the notice of the
  // zone whose first three points give no plane.
  for (const auto& m : messages()) EXPECT_EQ(m.text, getLS("lsk_zone_1", true)) << m.kind;
}

TEST_F(ZoneTest, UnusableStepsAndHugeGridsAreRefusedWithAMessage) {
  const std::vector<float> square = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};
  auto rectangle = [](float w, float h) {
    return std::vector<float>{0, 0, 0, w, 0, 0, w, h, 0, 0, h, 0};
  };
  struct Case {
    const char* what;
    std::vector<float> points;
    float step;
    const char* key;  // the message, or null
    int nodes;        // after the check
  } cases[] = {
      {"step of zero", square, 0, "lsk_zone_2", 0},
      {"negative step", square, -1, "lsk_zone_2", 0},
      {"step not a number", square, std::nanf(""), "lsk_zone_2", 0},
      {"infinite step", square, INFINITY, "lsk_zone_2", 0},
      {"a grid of 999 by 499 steps: as many nodes as the buffer holds", rectangle(999, 499), 1,
       nullptr, 500000},
      {"one column more", rectangle(1000, 499), 1, "lsk_zone_4", 0},
      {"a million by a million nodes", rectangle(1000, 1000), 0.001f, "lsk_zone_4", 0},
      {"more steps than an integer holds", rectangle(1e6f, 1e6f), 1e-6f, "lsk_zone_4", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages().clear();
    SurfaceElement e;
    e.points(c.points.data(), static_cast<int>(c.points.size() / 3));
    e.step(c.step);
    e.setParameters();
    EXPECT_EQ(e.totalCountOn(), c.nodes);
    if (!c.key) {
      EXPECT_TRUE(messages().empty());
      continue;
    }
    EXPECT_EQ(e.countOn(), 0);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].kind, "error");
    EXPECT_TRUE(fromKey(messages()[0], c.key)) << messages()[0].text;
    // Nothing is computed and the run is complete, so that a group goes on
    // with its next part; reading and exporting read nothing.
    SampleAnalysis a;
    FILE* file = tmpfile();
    EXPECT_TRUE(runOn(&e, &a, file, 0));
    EXPECT_TRUE(a.computed.empty());
    EXPECT_TRUE(floatsOf(file).empty());
    std::vector<float> values(20, -7.0f);
    e.values = values.data();
    e.readOn(&a, file);
    e.exportOn(&a, file, file);
    EXPECT_EQ(ftell(file), 0);
    for (int i = 0; i < 20; i++)
      EXPECT_EQ(values[i], i < 4 * c.nodes && i % 4 == 3 ? kElementNoValue
                           : i < 4 * c.nodes           ? values[i]
                                                       : -7.0f);
    fclose(file);
  }
}

TEST_F(ZoneTest, RefusalMessagesNameTheSizesAndTheStep) {
  SurfaceElement e;
  const float big[] = {0, 0, 0, 2000, 0, 0, 2000, 2000, 0, 0, 2000, 0};
  e.points(big, 4);
  e.step(1);
  e.setParameters();
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_NE(messages()[0].text.find("4004001"), std::string::npos) << messages()[0].text;
  EXPECT_NE(messages()[0].text.find("500000"), std::string::npos) << messages()[0].text;
}

// Sampling runs on every creation, workspace load and transform: it never
// talks to the user itself, even when no node falls inside.
TEST_F(ZoneTest, SamplingThinZonesTellsNothing) {
  const std::vector<std::vector<float>> thin = {{0, 0, 0, 10, 0.2f, 0, 10, 0.6f, 0, 0, 0.4f, 0},
                                                {5, 0, 0, 10, 5, 0, 5, 10, 0, 0, 5, 0},
                                                {0, 0, 0, 10, 0, 0, 10, 0.25f, 0, 0, 0.25f, 0}};
  for (const auto& p : thin) {
    SurfaceElement* e = zone(p, 10);
    ASSERT_NE(e, nullptr);
    e->transforme(3, 4, 0, 0, 1, false, false, false);
    delete e;
  }
  EXPECT_TRUE(messages().empty()) << messages()[0].text;
}

// ---- Computing ----

// An L of 3 by 3 nodes at step 1 whose corner node (2, 2) lies outside.
const std::vector<float> kSmallL = {0, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0, 1, 2, 0, 0, 2, 0};
const std::vector<float> kSmallLValues = {0, 1, 2, 100, 101, 102, 200, 201};

int g_stop_after = 0;
int g_stop_calls = 0;
std::string g_path;
std::vector<long> g_sizes;

bool stopAndLook() {
  struct stat st;
  g_sizes.push_back(stat(g_path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1);
  return ++g_stop_calls >= g_stop_after;
}

TEST_F(ZoneTest, RunsAreFlushedPerRowStoppedAndResumedAfterTheStoredSamples) {
  bq_test::TempDir dir;
  g_path = dir.file("zone.trf");
  const std::vector<long> rowsDone = {0, 0, 0, 12, 12, 12, 24, 24};
  for (int k = 1; k <= 8; k++) {
    SCOPED_TRACE("stopped after " + std::to_string(k) + " samples");
    SurfaceElement* e = zone(kSmallL, 1);
    ASSERT_EQ(e->countOn(), 8);
    FILE* file = fopen(g_path.c_str(), "wb+");
    ASSERT_NE(file, nullptr);
    SampleAnalysis a;
    g_stop_after = k;
    g_stop_calls = 0;
    g_sizes.clear();
    e->stopTest(stopAndLook);
    EXPECT_FALSE(runOn(e, &a, file, 0));
    EXPECT_EQ(computed_points, k);
    EXPECT_EQ(g_sizes, std::vector<long>(rowsDone.begin(), rowsDone.begin() + k));
    struct stat st;
    ASSERT_EQ(stat(g_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4L * k);

    e->stopTest(nullptr);
    a.computed.clear();
    fseek(file, 0, SEEK_END);
    EXPECT_TRUE(runOn(e, &a, file, k));
    EXPECT_EQ(computed_points, 8);
    EXPECT_EQ(a.computed.size(), static_cast<size_t>(8 - k));
    EXPECT_EQ(floatsOf(file), kSmallLValues);
    fclose(file);
    delete e;
  }
}

// A roof sloping up along x from z 10 to 20 over x 0..10, y 0..10.
void addRoof(Groupe& scene) {
  const float roof[] = {0, 0, 10, 10, 0, 20, 10, 10, 20, 0, 10, 10};
  ASSERT_GE(scene.addContour(roof, 4, true), 0);
  ASSERT_GT(scene.contours[0].plane[2], 0.0f);
}

TEST_F(ZoneTest, OnTopNodesAreComputedOnTheRoofsFacingThemAndDrawnJustAbove) {
  Groupe scene(1);
  addRoof(scene);
  // Nodes at x -3, 1, 5 and y 1, 5: those at x -3 have no roof above.
  SurfaceElement* e = zone({-3, 1, 0, 5, 1, 0, 5, 5, 0, -3, 5, 0}, 4, {0, 0, 1});
  ASSERT_EQ(e->countOn(), 6);
  e->topz(true);
  SampleAnalysis a;
  a.groupe = &scene;
  FILE* file = tmpfile();
  EXPECT_TRUE(runOn(e, &a, file, 0));
  ASSERT_EQ(a.computed.size(), 6u);
  const float heights[] = {0, 11, 15, 0, 11, 15};
  const float* n = scene.contours[0].plane;
  for (int i = 0; i < 6; i++) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(a.computed[i][2], heights[i], 1e-4);
    const Vec3 expected = heights[i] > 0 ? Vec3{n[0], n[1], n[2]} : Vec3{0, 0, 1};
    for (int k = 0; k < 3; k++) EXPECT_NEAR(a.orientations[i][k], expected[k], 1e-6);
  }
  EXPECT_EQ((Vec3{e->orientation[0], e->orientation[1], e->orientation[2]}), (Vec3{0, 0, 1}));

  // Read back 0.1 above the roof, or above the zone's own plane.
  std::vector<float> values(28, -7.0f);
  e->values = values.data();
  rewind(file);
  e->readOn(&a, file);
  for (int i = 0; i < 6; i++) {
    EXPECT_NEAR(values[4 * i + 2], heights[i] + 0.1f, 1e-4) << i;
    EXPECT_NEAR(values[4 * i + 3], 10000 * heights[i] + values[4 * i] + 100 * values[4 * i + 1],
                1) << i;
  }
  EXPECT_EQ(values[24], -7.0f);

  // Exports give the heights computed on, without the lift for drawing.
  bqSetOption(kResExportXYZ, true);
  rewind(file);
  FILE* out = tmpfile();
  e->exportOn(&a, file, out);
  const std::string text = textOf(out);
  EXPECT_EQ(text.find("\n-3.00\t1.00\t0.00[97]"), 0u) << text;
  EXPECT_NE(text.find("\n1.00\t1.00\t11.00["), std::string::npos) << text;
  fclose(out);
  fclose(file);
  delete e;
}

// ---- Reading, comparing, exporting ----

TEST_F(ZoneTest, ReadingGivesARecordPerNodeAndNoValueOutside) {
  SurfaceElement* e = zone(kSmallL, 1);
  SampleAnalysis a;
  FILE* file = tmpfile();
  ASSERT_TRUE(runOn(e, &a, file, 0));
  std::vector<float> values(40, -7.0f);
  e->values = values.data();
  rewind(file);
  e->readOn(&a, file);
  EXPECT_EQ(ftell(file), 32L);  // nothing read for the node outside
  const std::vector<float> expected = {0, 0, 0, 0,   1, 0, 0, 1,   2, 0, 0, 2,
                                       0, 1, 0, 100, 1, 1, 0, 101, 2, 1, 0, 102,
                                       0, 2, 0, 200, 1, 2, 0, 201, 2, 2, 0, kElementNoValue};
  EXPECT_EQ(std::vector<float>(values.begin(), values.begin() + 36), expected);
  EXPECT_EQ(values[36], -7.0f);
  fclose(file);
  delete e;
}

TEST_F(ZoneTest, ComparingTouchesTheNodesInsideOnly) {
  SurfaceElement* e = zone({0, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0, 1, 2, 0, 0, 2, 0}, 2);
  // 2 by 2 nodes; (2, 2) outside.
  ASSERT_EQ(e->totalCountOn(), 4);
  ASSERT_EQ(e->countOn(), 3);
  const std::vector<float> read = {0, 0, 0, 10, 2, 0, 0, 0, 0, 2, 0, -6, 2, 2, 0, kElementNoValue};
  const float other[] = {4, 0, 3};
  struct Case {
    const char* what;
    bool percent, clearSite;
    std::vector<float> expected;
  } cases[] = {
      {"difference", false, false, {6, 0, -9}},
      {"percent; a zero reference: no value for 0", true, false, {250, kElementNoValue, -200}},
      {"difference to the clear site (50)", false, true, {-40, -50, -56}},
      {"percent of the clear site", true, true, {20, 0, -12}},
  };
  SampleAnalysis a;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bqSetOption(kCompareInPercent, c.percent);
    bqSetOption(kCompareToClearSite, c.clearSite);
    std::vector<float> values = read;
    e->values = values.data();
    FILE* file = tmpfile();
    fwrite(other, sizeof other, 1, file);
    rewind(file);
    e->compareOn(&a, c.clearSite ? nullptr : file);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(values[4 * i + 3], c.expected[i], 1e-4) << i;
    EXPECT_EQ(values[15], kElementNoValue);
    if (!c.clearSite) {
      EXPECT_EQ(ftell(file), 12L);
    }
    fclose(file);
  }
  delete e;
}

TEST_F(ZoneTest, ExportingWritesTheNodesInsideAndNeverMarksALast) {
  SurfaceElement* e = zone(kSmallL, 1);
  SampleAnalysis a;
  FILE* results = tmpfile();
  ASSERT_TRUE(runOn(e, &a, results, 0));
  std::vector<float> values(8);
  e->values = values.data();
  bqSetOption(kResExportXYZ, false);
  rewind(results);
  FILE* out = tmpfile();
  e->exportOn(&a, results, out);
  EXPECT_EQ(textOf(out), "[0][1][2][100][101][102][200][201]");
  fclose(out);
  bqSetOption(kResExportXYZ, true);
  rewind(results);
  out = tmpfile();
  e->exportOn(&a, results, out);
  const std::string text = textOf(out);
  EXPECT_EQ(text.substr(0, 20), "\n0.00\t0.00\t0.00[0]\n1");
  EXPECT_NE(text.find("\n1.00\t2.00\t0.00[201]"), std::string::npos);
  EXPECT_EQ(text.find("2.00\t2.00"), std::string::npos);
  fclose(out);
  fclose(results);
  delete e;
}

TEST_F(ZoneTest, PickingMovesAlongTheViewOntoThePlaneThenToTheNearestNode) {
  SurfaceElement* flat = zone(kSmallL, 1);
  SurfaceElement* wall = zone({5, 0, 0, 5, 2, 0, 5, 2, 2, 5, 0, 2}, 1);
  std::vector<float> values = {0, 0, 0, 0,   1, 0, 0, 1,   2, 0, 0, 2,
                               0, 1, 0, 100, 1, 1, 0, 101, 2, 1, 0, 102,
                               0, 2, 0, 200, 1, 2, 0, 201, 2, 2, 0, kElementNoValue};
  flat->values = wall->values = values.data();
  struct Case {
    const char* what;
    SurfaceElement* e;
    float xrot;  // the view's tilt; 0 looks straight down
    Vec3 position;
    float value;
    Vec3 after;
  } cases[] = {
      {"from above: the node under the point", flat, 0, {1.2f, 0.9f, 50}, 101, {1, 1, 0}},
      {"a tilted view follows its axis to the plane", flat, 45, {2, -19.1f, 20}, 102, {2, 1, 0}},
      {"the node outside: no value", flat, 0, {1.8f, 1.9f, 7}, kElementNoValue, {1.8f, 1.9f, 0}},
      {"beyond a step from every node: no value", flat, 0, {4, 4, 3}, kElementNoValue, {4, 4, 0}},
      {"a wall seen along its plane: no value", wall, 0, {5, 1, 9}, kElementNoValue, {5, 1, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Projection p = *bqGetDefaultProjection(kProjParallel);
    p.target[0] = c.xrot;
    bqInitParaProjection(&p);
    Vec3 position = c.position;
    EXPECT_EQ(c.e->pointResultValue(position.data()), c.value);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(position[k], c.after[k], 1e-4) << k;
  }
  delete flat;
  delete wall;
}

// ---- Drawing ----

class ZoneDrawTest : public bq_test::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    optionsInit();
    testing::internal::CaptureStdout();
    daz_drawing_init();
    testing::internal::GetCapturedStdout();
    colorizer = new Colorizer(2);
    courbes_colorizer = colorizer;
  }
  void TearDown() override {
    courbes_colorizer = nullptr;
    delete colorizer;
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
  static float depthAt(int x, int y) {
    float d = 0;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    return d;
  }
  // A zone over pixels 100..300 with step 50 (5 by 5 nodes) whose values
  // are the nodes' x, coloured blue to red over 100..300.
  SurfaceElement* pixelZone(std::vector<float>& values) {
    SurfaceElement* e = zone({100.5f, 100.5f, 0, 300.5f, 100.5f, 0, 300.5f, 300.5f, 0, 100.5f,
                              300.5f, 0},
                             50);
    values.assign(4 * 25, 0.0f);
    for (int r = 0; r < 5; r++)
      for (int c = 0; c < 5; c++) {
        float* rec = &values[4 * (5 * r + c)];
        e->gridNode(c, r, rec);
        rec[3] = rec[0];
      }
    colorizer->autoRange = 0;
    colorizer->min = 100.5f;
    colorizer->max = 300.5f;
    colorizer->init();
    return e;
  }
  Colorizer* colorizer = nullptr;
  bq_test::RecordingBQGuard guard;
};

const std::array<int, 3> kBlack = {0, 0, 0};

TEST_F(ZoneDrawTest, AZoneIsFilledLightlyOutlinedAndShowsItsOrientation) {
  // A concave L: the notch stays empty.
  const float l[] = {100.5f, 100.5f, 0, 300.5f, 100.5f, 0, 300.5f, 200.5f, 0,
                     200.5f, 200.5f, 0, 200.5f, 300.5f, 0, 100.5f, 300.5f, 0};
  const float rgba[] = {0, 1, 0, 1};
  const float o[] = {-1, 0, 0};
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  SurfaceElement::drawb(l, 6, o, rgba);
  EXPECT_NEAR(at(150, 150)[1], 51, 1);  // green at alpha 0.2
  EXPECT_NEAR(at(250, 150)[1], 51, 1);
  EXPECT_EQ(at(250, 250), kBlack);      // the notch
  EXPECT_EQ(at(200, 100), (std::array<int, 3>{0, 255, 0}));  // the outline
  EXPECT_EQ(at(250, 200), (std::array<int, 3>{0, 255, 0}));
  // The fill leaves the depth buffer alone; the state comes back.
  EXPECT_EQ(depthAt(150, 150), 1.0f);
  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_TRUE);
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
  // The orientation from each point: max(2, 200 / 4) = 50 long, in (0.7, 0, 0).
  EXPECT_NEAR(at(60, 100)[0], 179, 1);
  EXPECT_NEAR(at(160, 200)[0], 179, 1);
  EXPECT_EQ(at(40, 100), kBlack);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);

  // Two points: no fill, orientation lines 2 long.
  glClear(GL_COLOR_BUFFER_BIT);
  const float two[] = {400.5f, 100.5f, 0, 500.5f, 100.5f, 0};
  const float right[] = {0, 1, 0};
  SurfaceElement::drawb(two, 2, right, rgba);
  EXPECT_EQ(at(450, 100), (std::array<int, 3>{0, 255, 0}));
  EXPECT_NEAR(at(400, 101)[0], 179, 1);  // over the 3-pixel point
  EXPECT_EQ(at(400, 104), kBlack);

  // The element in its colour, or highlighted.
  glClear(GL_COLOR_BUFFER_BIT);
  SurfaceElement* e = zone(std::vector<float>(l, l + 18), 10);
  const float blue[] = {0, 0, 1};
  e->color(blue);
  e->alpha = 1;
  e->draw();
  EXPECT_EQ(at(200, 100), (std::array<int, 3>{0, 0, 255}));
  e->hilite = 1;
  e->draw();
  EXPECT_NEAR(at(200, 100)[0], 217, 1);
  delete e;
}

TEST_F(ZoneDrawTest, FilledIsoLevelsColourTheZoneByItsValues) {
  std::vector<float> values;
  SurfaceElement* e = pixelZone(values);
  colorizer->levelStyle = kLevelFill;
  e->drawResults(nullptr, values.data(), 0, 0, 640, 480);
  const auto left = at(105, 200), middle = at(200, 200), right = at(296, 200);
  EXPECT_GT(left[2], 240);
  EXPECT_LT(left[0], 15);
  EXPECT_NEAR(middle[0], 127, 3);
  EXPECT_NEAR(middle[2], 127, 3);
  EXPECT_GT(right[0], 240);
  EXPECT_EQ(at(50, 200), kBlack);  // nothing beyond the zone
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));

  // Another style draws nothing.
  glClear(GL_COLOR_BUFFER_BIT);
  colorizer->levelStyle = 0;
  e->drawResults(nullptr, values.data(), 0, 0, 640, 480);
  EXPECT_EQ(at(200, 200), kBlack);
  delete e;
}

// The x of the first pixel in [x0, x1) on row y whose colour the test accepts.
template <class Accept>
int firstX(int x0, int x1, int y, Accept accept) {
  auto row = bq_test::readBackBytes(x0, y, x1 - x0, 1);
  for (int x = x0; x < x1; x++)
    if (accept(&row[3 * (x - x0)])) return x;
  return -1;
}

TEST_F(ZoneDrawTest, FramedIsoLevelsDrawTheLevelLinesAndTheOutline) {
  std::vector<float> values;
  SurfaceElement* e = pixelZone(values);
  const float green[] = {0, 1, 0};
  e->color(green);
  e->alpha = 1;
  colorizer->levelStyle = kLevelFrame;
  colorizer->requestedLevels = 3;  // levels at 100.5, 200.5 and 300.5
  colorizer->init();
  e->drawResults(nullptr, values.data(), 0, 0, 640, 480);
  // The level 200.5 crosses the grid at x = 200.5 in its colour (0.5, 0, 0.5).
  const int x = firstX(150, 250, 220, [](const unsigned char* q) { return q[0] > 100; });
  EXPECT_NEAR(x, 200, 1);
  EXPECT_NEAR(at(x, 220)[0], 128, 2);
  EXPECT_NEAR(at(x, 220)[2], 128, 2);
  EXPECT_EQ(at(170, 220), kBlack);  // no fill
  // The outline in the element's colour.
  EXPECT_EQ(at(250, 300), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(at(100, 250), (std::array<int, 3>{0, 255, 0}));
  delete e;
}

TEST_F(ZoneDrawTest, FillAndFrameDarkensTheLinesAndWritesNoDepth) {
  std::vector<float> values;
  SurfaceElement* e = pixelZone(values);
  colorizer->levelStyle = kLevelFillFrame;
  colorizer->requestedLevels = 3;
  colorizer->init();
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  e->drawResults(nullptr, values.data(), 0, 0, 640, 480);
  glDisable(GL_DEPTH_TEST);
  // The fill around the line, the line at 0.6 of the level's colour.
  const int x = firstX(150, 250, 220, [](const unsigned char* q) { return q[0] < 100 && q[2] < 100; });
  EXPECT_NEAR(x, 200, 1);
  EXPECT_NEAR(at(x, 220)[0], 77, 2);
  EXPECT_NEAR(at(x, 220)[2], 77, 2);
  EXPECT_GT(at(x - 4, 220)[2], 110);
  EXPECT_EQ(depthAt(150, 150), 1.0f);
  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_TRUE);
  delete e;
}

TEST_F(ZoneDrawTest, InASphericalViewTheZonesOutlineIsProjected) {
  Projection p = *bqGetDefaultProjection(kProjStereographic);
  p.pv[0] = p.pv[1] = p.pv[2] = 0;
  p.target[0] = p.target[1] = 0;
  p.target[2] = 1;
  p.scale = 200;
  bqInitSpherProjection(&p);
  glTranslatef(320, 240, 0);
  // A square roof 10 above the observer, from -5 to 5.
  SurfaceElement* e = zone({-5, -5, 10, 5, -5, 10, 5, 5, 10, -5, 5, 10}, 1);
  const float cyan[] = {0, 1, 1};
  e->color(cyan);
  e->alpha = 1;
  e->projete();
  // The four sides, none through the middle.
  auto lit = [](const std::array<int, 3>& q) { return q[1] == 255 && q[2] == 255; };
  int left = firstX(0, 320, 240, [](const unsigned char* q) { return q[1] == 255; });
  int right = firstX(321, 640, 240, [](const unsigned char* q) { return q[1] == 255; });
  EXPECT_GT(left, 200);
  EXPECT_LT(right, 440);
  EXPECT_NEAR(320 - left, right - 320, 2);
  EXPECT_FALSE(lit(at(320, 240)));
  delete e;
}

}  // namespace

// ---- A sky-opening computation on a zone, end to end ----

namespace {

// The records of a results file, after its count line.
std::vector<float> recordsOf(const std::string& path, int* count) {
  std::vector<float> v;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return v;
  char line[256];
  while (fgets(line, sizeof line, file) && strncmp(line, "<TheResults>", 12) != 0) {
  }
  if (!fgets(line, sizeof line, file) || sscanf(line, "%i", count) != 1) *count = -1;
  float f;
  while (fread(&f, sizeof f, 1, file) == 1) v.push_back(f);
  fclose(file);
  return v;
}

// Lines of a text that do not start with '#'.
std::vector<std::string> dataLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string l = text.substr(start, end - start);
    if (!l.empty() && l[0] != '#') lines.push_back(l);
    start = end + 1;
  }
  return lines;
}

class ZoneSkyOpeningTest : public calc_test::CalculTest {
 protected:
  void SetUp() override {
    calc_test::CalculTest::SetUp();
    colorizer = new Colorizer(2);
    courbes_colorizer = colorizer;
  }
  void TearDown() override {
    courbes_colorizer = nullptr;
    delete colorizer;
    calc_test::CalculTest::TearDown();
  }
  Colorizer* colorizer = nullptr;
};

// An L of 10 by 10 whose notch (x and y above 4) is left out, step 2: 6 by
// 6 nodes, 27 inside. A roof 3 above it covers its left part, x up to 4.5.
TEST_F(ZoneSkyOpeningTest, AZoneIsComputedResumedReadDrawnAndExported) {
  Groupe* g = scene("site.urb");
  roof(g, -5, -5, 4.5f, 15, 3);
  SurfaceElement* z = zone({0, 0, 0, 10, 0, 0, 10, 4, 0, 4, 4, 0, 4, 10, 0, 0, 10, 0}, 2);
  ASSERT_NE(z, nullptr);
  z->name("Z1");
  ASSERT_TRUE(bqAddGlyphe(kGlypheElement, "Z1", z));
  ASSERT_EQ(z->countOn(), 27);
  SkyOpening so;
  Calcul* c = bqCreateCalcul(&so, g, z, false);
  ASSERT_NE(c, nullptr);

  c->Execute(false);
  EXPECT_EQ(c->state, calculComplete);
  ASSERT_NE(c->resPath, nullptr);
  EXPECT_NE(std::string(c->resPath).find("site_SO_132_Z1.trf"), std::string::npos);
  int count = 0;
  const std::vector<float> whole = recordsOf(c->resPath, &count);
  EXPECT_EQ(count, 27);
  ASSERT_EQ(whole.size(), 27u);
  // Nodes under the roof see little sky; the further from its edge the more.
  for (float v : whole) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 100.0f);
  }
  EXPECT_LT(whole[0], 50.0f);     // (0, 0) under the roof
  EXPECT_GT(whole[5], 75.0f);     // (10, 0), 5.5 from its edge
  for (int i = 0; i < 5; i++) EXPECT_LT(whole[i], whole[i + 1]) << i;  // row 0 along x

  // Stopped after 10 points, then resumed: the same file as in one run.
  c->element->stopTest(calc_test::StopAfter::test);
  calc_test::StopAfter::arm(10);
  c->Execute(true);
  EXPECT_EQ(c->state, calculPartial);
  std::vector<float> part = recordsOf(c->resPath, &count);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(part.size(), 10u);
  c->element->stopTest(nullptr);
  c->Execute(false);
  EXPECT_EQ(c->state, calculComplete);
  EXPECT_EQ(recordsOf(c->resPath, &count), whole);
  EXPECT_EQ(count, 27);

  // Drawn over the view (reading the records first): bluish (low) under the
  // roof, reddish beyond it. The view is cleared first, as its redraw
  // does: the computing squares filled it.
  bqSetOption(kResDrawScene, false);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 11, -1, 11, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  colorizer->levelStyle = kLevelFill;
  EXPECT_TRUE(c->Draw(nullptr, 0, 0, calc_test::W, calc_test::H));
  const auto under = bq_test::readBackBytes(80, 80, 1, 1);    // (0.5, 1)
  const auto beyond = bq_test::readBackBytes(560, 80, 1, 1);  // (9.5, 1)
  EXPECT_GT(under[2], under[0]);
  EXPECT_GT(beyond[0], beyond[2]);
  const auto notch = bq_test::readBackBytes(533, 360, 1, 1);  // (9, 8)
  EXPECT_EQ(notch[0] + notch[1] + notch[2], 0);

  // What was read: a record per node, no value in the notch.
  ASSERT_EQ(z->totalCountOn(), 36);
  int inside = 0;
  for (int i = 0; i < 36; i++) {
    const float* r = z->values + 4 * i;
    const bool notch = r[0] > 4.5f && r[1] > 4.5f;
    if (notch) {
      EXPECT_EQ(r[3], kElementNoValue) << i;
    } else {
      EXPECT_EQ(r[3], whole[inside++]) << i;
    }
  }
  EXPECT_EQ(inside, 27);

  // The simple export: the grid line and one row per node inside.
  bqSetOption(kResExportHeader, true);
  const std::string simple = temp.file("zone.txt");
  c->Export(simple.c_str(), false);
  const std::string text = bq_test::readFile(simple);
  EXPECT_NE(text.find("# grid : 6 6\n"), std::string::npos) << text;
  const std::vector<std::string> rows = dataLines(text);
  ASSERT_EQ(rows.size(), 27u);
  char first[80];
  snprintf(first, sizeof first, "0.00\t0.00\t0.00\t%.1f", whole[0]);
  EXPECT_EQ(rows[0], first);

  // The complete export with coordinates: the nodes inside, in order.
  bqSetOption(kResExportXYZ, true);
  const std::string complete = temp.file("zone-complete.txt");
  c->Export(complete.c_str(), true);
  const std::vector<std::string> full = dataLines(bq_test::readFile(complete));
  ASSERT_EQ(full.size(), 27u);
  snprintf(first, sizeof first, "4.00\t6.00\t0.00\t%.1f", whole[3 * 6 + 2]);
  EXPECT_EQ(full[3 * 6 + 2], first);
  EXPECT_TRUE(guard.bq.messages.empty());
}

}  // namespace
