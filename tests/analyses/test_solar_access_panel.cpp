// The solar access point panel drawn for real in the test window: where its
// column titles start, the bars of a day's hours and the rows of its table,
// read back from the pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "solar_test_util.h"

using namespace calc_test;
using namespace solar_test;

namespace {

// Pixels that differ from the black background in a box.
int litPixels(int x, int y, int w, int h) {
  const std::vector<unsigned char> px = bq_test::readBackBytes(x, y, w, h);
  int n = 0;
  for (size_t i = 0; i < px.size(); i += 3) n += px[i] + px[i + 1] + px[i + 2] > 0;
  return n;
}

std::vector<int> pixel(int x, int y) {
  const std::vector<unsigned char> p = bq_test::readBackBytes(x, y, 1, 1);
  return {p[0], p[1], p[2]};
}

class SolarPanelTest : public SolarTest {
 protected:
  void SetUp() override {
    SolarTest::SetUp();
    float* c = bqOptionsList[kTextColor].farray;
    c[0] = c[1] = c[2] = 1;
    bqSetOption(kHourResHeight, 50);
    bqSetOption(kCompareInPercent, 0);
    // The view draws its panels with blending on, as the scene drawing
    // leaves it.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Groupe* g = siteScene("/scenes/panel.urb", 45);
    selectDays({kJune15});
    sa()->groupe = g;
    ASSERT_TRUE(sa()->initCalcul());
    usedJours[0].lever = 5.4f;
    usedJours[0].coucher = 18.6f;
    sa()->readWhat[1] = 0;
  }
  void TearDown() override {
    sa()->endCalcul();
    SolarTest::TearDown();
  }
  // x, y, z then, with direct and diffuse on and the hours detail, 24 groups
  // of direct, diffuse and sunshine and the day's five totals.
  static std::vector<float> values(float direct, float diffuse, float sunshine, float sunTotal) {
    std::vector<float> v = {0, 0, 0};
    for (int h = 0; h < 24; h++) v.insert(v.end(), {direct, diffuse, sunshine});
    v.insert(v.end(), {24 * direct, 24 * diffuse, 0, 24 * (direct + diffuse), sunTotal});
    return v;
  }
};

// Each title starts at its column: dark just left of it, lit within the two
// columns a glyph's bearing may add; nothing right of the last one.
TEST_F(SolarPanelTest, ColumnTitlesStartWhereTheFlagsPutThem) {
  const struct {
    int dir, dif, ref;
    std::vector<int> starts;  // Point(s), Day, then the value columns
    int end;                  // nothing drawn from here on
  } cases[] = {
      {1, 1, 0, {30, 140, 210, 270, 330, 390}, 520},
      {1, 1, 1, {30, 140, 210, 270, 330, 400, 460}, 590},
      {0, 1, 0, {30, 140, 210, 270}, 330},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dir << c.dif << c.ref);
    eras_res_direct = c.dir;
    eras_res_diffused = c.dif;
    eras_res_reflected = c.ref;
    glClear(GL_COLOR_BUFFER_BIT);
    sa()->drawPointHeader(0, 300);
    for (int x : c.starts) {
      EXPECT_EQ(litPixels(x - 3, 296, 3, 20), 0) << x;
      EXPECT_GT(litPixels(x, 296, 3, 20), 0) << x;
    }
    EXPECT_EQ(litPixels(0, 296, 29, 20), 0);
    EXPECT_EQ(litPixels(c.end, 296, W - c.end, 20), 0);
  }
}

// A day from 5.4 h to 18.6 h: slots 5 to 19 get bars, the others none.
TEST_F(SolarPanelTest, TheHourChartHasABarPerSunlitSlotAndTheTableARowEach) {
  PointElement* e = points("P", {0, 0, 0});
  e->pointOn(1);
  std::vector<float> v = values(100, 50, 0.5f, 12);
  const int y = 400, Hc = 50;
  const int rows = 19 - 5 + 1;
  // The table starts under the chart and its axis; its rows are 15 apart.
  EXPECT_EQ(sa()->drawPointResult(e, 0, y, W, H, v.data()), y - (Hc + 10) - 15 - 15 * (rows - 1));
  const int yb = y - Hc - 5, X0 = 120;
  // Range 0.5 .. 100: the zero line at the bottom; the direct bar is the
  // whole chart high, the diffuse half of it, the sunshine half of the hour.
  for (int h = 3; h <= 21; h++) {
    SCOPED_TRACE(h);
    const int xh = X0 + 18 * h;
    const bool sunlit = h >= 5 && h <= 19;
    const std::vector<int> grey = {178, 178, 178};
    EXPECT_EQ(pixel(xh - 6, yb + 40), sunlit ? std::vector<int>({178, 0, 0}) : grey);
    EXPECT_EQ(pixel(xh - 3, yb + 20), sunlit ? std::vector<int>({0, 178, 0}) : grey);
    EXPECT_EQ(pixel(xh - 3, yb + 30), grey) << "the diffuse bar is 25 high";
    EXPECT_EQ(pixel(xh + 4, yb + 20), sunlit ? std::vector<int>({178, 178, 0}) : grey);
    EXPECT_EQ(pixel(xh + 4, yb + 30), grey) << "the sunshine bar is 25 high";
  }
  // Values that all lie within 1: the frame, no bars.
  glClear(GL_COLOR_BUFFER_BIT);
  v = values(0.9f, 0.5f, 0.5f, 12);
  sa()->drawPointResult(e, 0, y, W, H, v.data());
  for (int h : {5, 12, 19}) {
    const int xh = X0 + 18 * h;
    EXPECT_EQ(pixel(xh - 6, yb + 5), std::vector<int>({178, 178, 178})) << h;
    EXPECT_EQ(pixel(xh + 4, yb + 5), std::vector<int>({178, 178, 178})) << h;
  }
}

// Values that no bar can stand for (a sunshine of 3e9 h, which rounded to
// pixels no int holds; an infinite energy, as a comparison in percent with
// a zero gives) draw no bar for them: the chart's frame stays, nothing is
// drawn out of it, and the panel ends where it always does.
TEST_F(SolarPanelTest, ValuesNoBarStandsForDrawNoBar) {
  PointElement* e = points("P", {0, 0, 0});
  e->pointOn(1);
  const int y = 400, Hc = 50, yb = y - Hc - 5, X0 = 120;
  const std::vector<int> grey = {178, 178, 178}, black = {0, 0, 0};
  const struct {
    const char* name;
    std::vector<float> v;
  } cases[] = {
      {"a sunshine of 3e9 h", values(100, 50, 3e9f, 12)},
      {"an infinite direct energy", values(INFINITY, 50, 0.5f, 12)},
      {"no value", values(kElementNoValue, kElementNoValue, kElementNoValue, kElementNoValue)},
  };
  const int end = sa()->drawPointResult(e, 0, y, W, H, values(100, 50, 0.5f, 12).data());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(sa()->drawPointResult(e, 0, y, W, H, const_cast<float*>(c.v.data())), end);
    for (int h : {5, 12, 19}) {
      const int xh = X0 + 18 * h;
      EXPECT_EQ(pixel(xh + 4, yb + 20), grey) << "no sunshine bar at " << h;
      EXPECT_EQ(pixel(xh + 4, yb + Hc + 2), black) << "nothing above the chart at " << h;
    }
  }
}

// The sunshine total of a day row: below 0.06 h it shows as nothing at all.
TEST_F(SolarPanelTest, ASunshineTotalBelowTheThresholdShowsAsZero) {
  PointElement* e = points("P", {0, 0, 0, 1, 0, 0});
  e->pointOn(0);
  auto row = [&](float total) {
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<float> v = values(10, 5, 0, total);
    sa()->drawPointResult(e, 0, 300, W, H, v.data());
    return bq_test::readBackBytes(380, 296, 120, 16);
  };
  const std::vector<unsigned char> zero = row(0);
  EXPECT_EQ(row(0.05f), zero);
  EXPECT_NE(row(0.07f), zero);
  EXPECT_NE(row(1.0f), zero);
}

}  // namespace
