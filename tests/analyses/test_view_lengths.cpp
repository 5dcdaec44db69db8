// View lengths: the values derived from a distribution record, the all-zero
// records a computation stores, texts and the distribution panel.
#include "analyses/view_lengths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/sky_opening.h"
#include "calcul_test_util.h"

using namespace calc_test;

namespace {

// Fixture for the tests that go through the Analysis object. The arithmetic test below works on
// the globals vl_distrib and vl_res alone, so it uses plain TEST, under another suite name because
// gtest refuses to mix TEST and TEST_F in one suite.
class ViewLengthsTest : public CalculTest {
 protected:
  void SetUp() override {
    // This override replaces the base SetUp, so the base has to be called explicitly.
    CalculTest::SetUp();
    vl = analysis(kViewLengths);
    // A fatal failure in SetUp makes gtest skip the test body, so no test dereferences a null vl.
    ASSERT_NE(vl, nullptr);
  }
  Analysis* vl = nullptr;
};

TEST(ViewLengths, DerivedValues) {
  const double s = surf_tot;
  // Each class counts at its middle: 10 * 0.5 + 10 * 11 = 115. The divisor 25 also includes the 5
  // pixels of class 25, which add no length.
  const double avg = 115.0 / 25.0;  // classes 1 (0 to 1 m) and 11 (10 to 12 m), 10 pixels each
  const struct {
    const char* name;
    std::vector<std::pair<int, float>> counts;  // class (26: minimum, 27: maximum), value
    // In vl_res order: average, minimum, maximum, characteristic length, variation rate, sky
    // opening in percent. In the third case the characteristic length divides by the 20 pixels
    // within range, the variation uses the mean square (10 * 0.25 + 10 * 121) / 25, and the sky is
    // what the 25 pixels leave of surf_tot. Class 0 does not count as a view, hence 100 in the
    // second case.
    std::vector<double> expected;
  } cases[] = {
      {"nothing seen", {}, {0, 0, 0, 0, 0, 100}},
      {"only the class of length 0", {{0, 500}}, {0, 0, 0, 0, 0, 100}},
      {"two classes and beyond 250 m",
       {{1, 10}, {11, 10}, {25, 5}, {26, 0.7f}, {27, 300}},
       {avg, 0.7, 300, s * avg / 20, std::sqrt(1212.5 / 25 - avg * avg) / avg, (s - 25) * 100 / s}},
      // Every pixel beyond 250 m: no length to average, nothing divided by zero.
      {"everything beyond the last class", {{25, surf_tot}, {26, 260}, {27, 900}}, {0, 260, 900, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The distribution is a global, so counts from the previous case would otherwise leak into
    // this one.
    memset(vl_distrib, 0, sizeof vl_distrib);
    for (const auto& [k, v] : c.counts) vl_distrib[k] = v;
    vl_compute_longueurs();
    // The tolerance is absolute near zero and relative for large values such as the characteristic
    // length.
    for (int i = 0; i < kVlValues; i++) EXPECT_NEAR(vl_res[i], c.expected[i], 1e-3 * (1 + std::fabs(c.expected[i]))) << i;
  }
}

TEST_F(ViewLengthsTest, AComputationStoresZeroRecords) {
  Groupe* g = scene("/work/scenes/vl.urb");
  roof(g, -5, -5, 5, 5, 8);
  PointElement* e = points("P", {0, 0, 0, 3, 0, 0});
  Calcul* c = bqCreateCalcul(vl, g, e, false);
  vl_distrib[4] = 7;  // what a previous point left
  c->Execute(false);
  EXPECT_EQ(c->state, calculComplete);
  const std::string bytes = bq_test::readFile(c->resPath);
  EXPECT_EQ(std::string(c->resPath), temp.path() + "vl_VL_130_P.trf");
  // Two points, each a record of 28 four-byte floats, all zero: the 7 left in vl_distrib must not
  // reach the file.
  const std::string tail = "\n<TheResults>\n       2\n" + std::string(2 * 28 * 4, '\0');
  // Without this guard the unsigned subtraction below would wrap on a short file and substr would
  // throw.
  ASSERT_GE(bytes.size(), tail.size());
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
  ASSERT_TRUE(c->Read(false));
  // Each point takes 9 floats, 3 coordinates then 6 results. A zero record reads back as sky
  // opening 100 and zero elsewhere.
  for (int i = 0; i < 2; i++)
    EXPECT_EQ(std::vector<float>(e->values + 9 * i + 3, e->values + 9 * i + 9),
              (std::vector<float>{0, 0, 0, 0, 0, 100}));
  const std::string out = temp.file("vl.txt");
  c->Export(out.c_str(), true);
  EXPECT_EQ(bq_test::readFile(out),
            "# Scene :\t/work/scenes/vl.urb\n# Analysis :\tView lengths\n# Element :\tP\n"
            "# X\tY\tZ\tAvg L\tMin L\tMax L\tCar. L\tVar. R\tSky O."
            "\n0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t100.00"
            "\n3.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t100.00");
}

TEST_F(ViewLengthsTest, ReadingARecordGivesTheValueChosen) {
  FILE* f = tmpfile();
  float record[kVlRecordFloats] = {};
  record[1] = 10;
  record[11] = 10;
  record[26] = 0.7f;
  record[27] = 12;
  fwrite(record, sizeof record, 1, f);
  for (int index = 0; index < kVlValues; index++) {
    // Each read consumes the whole record, so the stream goes back for the next index. The first
    // rewind also provides the repositioning C requires between writing and reading.
    rewind(f);
    vl->readWhat[0] = index;
    const float v = vl->readPointResult(f);
    // Reading refreshes vl_res, so this checks which value is selected, not its arithmetic.
    EXPECT_EQ(v, vl_res[index]);
  }
  rewind(f);
  vl->readWhat[0] = 1;
  EXPECT_EQ(vl->readPointResult(f), 0.7f);
  // No rewind here: the single record is already consumed, so the read fails.
  EXPECT_EQ(vl->readPointResult(f), kElementNoValue) << "past the last record";
  fclose(f);
}

TEST_F(ViewLengthsTest, TitlesFollowTheValueAndTheUnit) {
  const struct {
    int percent, index, type;
    // The percent option changes the unit of the lengths, while the variation rate shows none.
    // Index 9 matches no value and falls back to the analysis name.
    const char* title;
  } cases[] = {
      {0, 0, kElementZone, "Average Length [ m ]"},     {1, 0, kElementZone, "Average Length [ % ]"},
      {0, 1, kElementZone, "Minimum Length [ m ]"},     {0, 2, kElementPolyline, "Maximum Length [ m ]"},
      {1, 3, kElementZone, "Carateristic Length [ % ]"}, {0, 4, kElementZone, "Variation Rate"},
      {1, 5, kElementZone, "Sky Opening [ % ]"},        {0, 9, kElementZone, "View lengths"},
      {0, 0, kElementPoints, ">>"},
  };
  char text[128];
  for (const auto& c : cases) {
    bqSetOption(kCompareInPercent, c.percent);
    vl->readWhat[0] = c.index;
    vl->resultsTitle(text, c.type);
    EXPECT_STREQ(text, c.title);
  }
}

TEST_F(ViewLengthsTest, FormatsExportsAndMultiCriteriaValues) {
  const struct {
    int percent;
    float value;
    // In percent mode halves round away from zero; otherwise two decimals are printed, and -0.125,
    // an exact tie in binary, gives -0.12. Infinite, NaN and huge values become a dash.
    const char* text;
  } cases[] = {{1, 12.5f, "13"}, {1, -12.5f, "-13"}, {1, 0.4f, "0"}, {0, 12.5f, "12.50"}, {0, -0.125f, "-0.12"},
               {1, INFINITY, "-"}, {1, -1e10f, "-"}, {1, std::nanf(""), "-"}};
  char text[64];
  for (const auto& c : cases) {
    bqSetOption(kCompareInPercent, c.percent);
    vl->formatValue(c.value, text);
    EXPECT_STREQ(text, c.text);
  }
  vl->readWhat[5] = 9;
  int32_t* what = vl->promeSetReadWhat();
  // The analysis hands back its own array, changed in place: entry 0 selects the characteristic
  // length and the 9 in entry 5 is cleared.
  EXPECT_EQ(what, vl->readWhat);
  EXPECT_EQ(what[0], 3);
  EXPECT_EQ(what[5], 0);
  float values[18];
  for (int i = 0; i < 18; i++) values[i] = static_cast<float>(i);
  // Every float holds its own index, so the result shows the slot read: 9 * point + 3 coordinates
  // + 3, that is 6 and then 15.
  EXPECT_EQ(vl->promePointValue(0, values), 6.0f);
  EXPECT_EQ(vl->promePointValue(1, values), 15.0f);
  EXPECT_EQ(vl->pointResultSize(), 6);
  EXPECT_EQ(vl->clearSiteValue(), 1.0f);
  EXPECT_STREQ(vl->acronyme(), "VL");
}

// The panel of a selected point: the distribution box (grey) beside the
// fisheye of ray 90 centred 140 pixels below the row at x 92.
TEST_F(ViewLengthsTest, ThePanelDrawsTheDistributionAndTheView) {
  Groupe* g = scene("/scenes/panel.urb");
  vl->groupe = g;
  PointElement* e = points("P", {0, 0, 0});
  e->pointOn(1);
  memset(vl_distrib, 0, sizeof vl_distrib);
  vl_distrib[3] = 5000;
  // Coordinates first, then the six results in vl_res order.
  float values[9] = {0, 0, 0, 2.5f, 2, 3, 10, 0, 84};
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  e->drawResults(vl, values, 0, 0, W, H);
  const int row = H - 80;
  auto at = [](int x, int y) { return bq_test::readBackBytes(x, y, 1, 1); };
  const float* sky = bqOptionsList[kSkyColor].farray;
  const std::vector<unsigned char> disc = at(92 + 40, row - 140);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(disc[k], std::lround(sky[k] * 255), 2);
  EXPECT_EQ(at(592, row - 20), (std::vector<unsigned char>{178, 178, 178}));
  // Class 3 holds every count: its red bar spans the 250 pixels.
  const int bar = row - 48 - 14 * 3 - 2;
  // The bar starts at x 310, so a pixel 240 further is red only if the bar is nearly full length.
  EXPECT_EQ(at(310 + 240, bar), (std::vector<unsigned char>{178, 0, 0}));
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit per pixel, since drawPointResult is now called directly and not through drawResults.
  glOrtho(0, W, 0, H, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  EXPECT_EQ(vl->drawPointResult(e, 0, 500, W, H, values), 76);
  e->pointOn(0);
  // After pointOn(0) the starting height 500 comes back unchanged, where the drawn panel had moved
  // it down to 76.
  EXPECT_EQ(vl->drawPointResult(e, 0, 500, W, H, values), 500);
}

}  // namespace
