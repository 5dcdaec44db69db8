// Thermal comfort: the heat balance against cases worked out separately from
// its formulas (in double precision, outside this program), its edge cases
// and physical sense; the computation driving the solar access in six
// directions, its long-wave, the hours option it borrows, resumed runs,
// records, titles, export and panels.
#include "analyses/comfort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "solar_test_util.h"

using namespace calc_test;
using namespace solar_test;

namespace {

constexpr double kSigma = 5.6697e-8;

struct Out {
  float v[5];
};

// The text a complete export gives the value of a record's slot i (five
// values an hour): one decimal, and a sensation temperature at a bound of
// the model's search (20 and 60 degrees) marked as such.
std::string exportedText(int i, float v) {
  char number[32];
  snprintf(number, sizeof number, "%.1f", v);
  const bool sensation = i % 5 == kCmfSensationTemp;
  return number + std::string(sensation && v == 20.0f ? " or below" : sensation && v == 60.0f ? " or above" : "");
}

Out run(float ta, float rh, float v, float clo, float met, float eDif, float eDir, float eLw) {
  Out o;
  comfortProcess(ta, rh, v, clo, met, eDif, eDir, eLw, o.v);
  return o;
}

// Saturation pressure: the cubic against its own coefficients, and against
// published values (Pa) within the fit's accuracy.
TEST(ComfortModel, SaturationPressure) {
  const struct {
    float T;
    double cubic;      // the polynomial evaluated separately
    double published;  // tables of the saturation pressure over water
    double tolerance;  // relative
  } cases[] = {
      {273.15f, 576.7861, 611.2, 0.06},  {283.15f, 1258.2892, 1228.1, 0.03}, {293.15f, 2342.9154, 2338.8, 0.01},
      {303.15f, 4266.4304, 4245.5, 0.01}, {313.15f, 7464.5997, 7384.9, 0.02},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.T);
    EXPECT_NEAR(fpsat(c.T), c.cubic, 0.01 * c.cubic / 100 + 0.05);
    EXPECT_NEAR(fpsat(c.T), c.published, c.tolerance * c.published);
  }
}

// Below 0 C the cubic goes negative (-137 Pa at -10 C): the pressure stays
// positive, meets the cubic at 0 C without a step, rises with the
// temperature and follows the published saturation pressure over water.
TEST(ComfortModel, SaturationPressureBelowFreezingStaysPositiveAndContinuous) {
  const struct {
    float celsius;
    double published;  // over water, Pa
    double tolerance;  // relative
  } cases[] = {
      {-0.5f, 592.2, 0.07}, {-5, 421.7, 0.07}, {-10, 286.5, 0.07}, {-20, 125.6, 0.07}, {-30, 51.0, 0.08},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.celsius);
    EXPECT_NEAR(fpsat(273.15f + c.celsius), c.published, c.tolerance * c.published);
  }
  // No step where the cubic ends.
  EXPECT_NEAR(fpsat(273.1499f), fpsat(273.15f), 0.05);
  // Positive and rising from far below freezing up to the cubic's range.
  float previous = 0;
  for (float t = 173.15f; t <= 283.15f; t += 0.5f) {
    const float p = fpsat(t);
    ASSERT_GT(p, 0) << t;
    ASSERT_GE(p, previous) << t;
    previous = p;
  }
  EXPECT_GT(fpsat(0.0f), 0);
  // Comfort of a cold hour: finite values, no negative vapour pressure
  // turned into sweat.
  float out[5];
  comfortProcess(-10, 80, 2, 1.5f, 1.5f, 0, 0, 250, out);
  for (float v : out) EXPECT_TRUE(std::isfinite(v));
}

TEST(ComfortModel, ExchangeFunctions) {
  const int one = 1;
  const float eps = 0.95f, fpost = 0.725f;
  float hcr = 0, tclo = 0, flux = 0;
  {
    const float gains[1] = {100}, hcv = 4, tcorp = 33, clo = 1;
    racor_(&one, gains, &hcv, &tcorp, &eps, &fpost, &clo, &hcr, &tclo, &flux);
    EXPECT_NEAR(hcr, 8.488692, 1e-4);
    EXPECT_NEAR(tclo, 39.693304, 1e-3);
    EXPECT_NEAR(flux, 43.182606, 2e-3);
  }
  const struct {
    float f, t, ta, tcorp, hcv, clo;
    double hcr, tclo, flux;
  } cases[] = {
      {1.0f, 33, 20, 33, 4, 1.0f, 8.488692, 29.519482, -22.454955},
      {0.5f, 10, 20, 33, 4, 0.5f, 8.254724, 28.364681, -59.810568},
  };
  for (const auto& c : cases) {
    ralar_(&one, &c.f, &c.t, &c.ta, &c.tcorp, &eps, &fpost, &c.hcv, &c.clo, &hcr, &tclo, &flux);
    EXPECT_NEAR(hcr, c.hcr, 1e-4);
    EXPECT_NEAR(tclo, c.tclo, 2e-3);
    EXPECT_NEAR(flux, c.flux, 1e-2);
  }
}

// Whole hours worked out from the formulas in double precision.
TEST(ComfortModel, HoursAgainstWorkedCases) {
  const struct {
    float ta, rh, v, clo, met, eDif, eDir, eLw;
    double out[5];
  } cases[] = {
      {25, 50, 1.0f, 0.5f, 1.2f, 100, 400, 424.76502f, {279.2356, 257.7434, 0.9674, 47.8, 32.0347}},
      {10, 60, 3.0f, 1.5f, 1.2f, 50, 0, 345.48518f, {0, 0, 0, 20.0, 26.2789}},
      {30, 40, 0.5f, 0.5f, 1.2f, 150, 600, 453.99827f, {665.2993, 519.4479, 2.3623, 60.0, 34.8974}},
      {20, 70, 0.1f, 1.0f, 1.2f, 80, 200, 334.28782f, {151.4255, 132.0445, 1.4413, 36.4, 20.0614}},
      {35, 80, 0.3f, 0.3f, 2.0f, 200, 700, 484.71510f, {2675.4281, 959.7879, 8.8429, 60.0, 37.617}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ta << " " << c.eDir);
    const Out o = run(c.ta, c.rh, c.v, c.clo, c.met, c.eDif, c.eDir, c.eLw);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(o.v[k], c.out[k], 1e-3 * std::fabs(c.out[k]) + 0.01) << k;
    EXPECT_NEAR(o.v[3], c.out[3], 0.101);  // the search's step
    EXPECT_NEAR(o.v[4], c.out[4], 0.01);
  }
}

// The sweat rate is the evaporated sweat times the efficiency of the
// wetness w = (skin wetness + 0.3) / 5: 1 below 0.12, exp(0.6 (w - 0.12))
// up to 2.15, 3.5 above.
TEST(ComfortModel, SweatEfficiencyFollowsTheWetness) {
  const struct {
    float ta, rh, eDir;
  } cases[] = {{22, 50, 0}, {24, 50, 100}, {28, 50, 300}, {32, 70, 500}, {36, 95, 800}, {40, 100, 900}};
  bool above = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ta);
    const Out o = run(c.ta, c.rh, 0.5f, 0.5f, 1.2f, 100, c.eDir, static_cast<float>(0.95 * kSigma * std::pow(273 + c.ta, 4)));
    if (o.v[1] <= 0) continue;
    const double w = (o.v[2] + 0.3) / 5;
    const double efficiency = w < 0.12 ? 1 : w > 2.15 ? 3.5 : std::exp(0.6 * (w - 0.12));
    EXPECT_NEAR(o.v[0] / o.v[1], efficiency, 1e-3);
    above = above || w > 2.15;
  }
  EXPECT_TRUE(above) << "one case past the efficiency's ceiling";
}

TEST(ComfortModel, WindBelowTheThresholdUsesTheStillAirCoefficient) {
  const float lw = static_cast<float>(0.95 * kSigma * std::pow(298.0, 4));
  const Out still = run(25, 50, 0, 0.5f, 1.2f, 100, 300, lw);
  const Out slow = run(25, 50, 0.2f, 0.5f, 1.2f, 100, 300, lw);
  const Out moving = run(25, 50, 0.21f, 0.5f, 1.2f, 100, 300, lw);
  for (int k = 0; k < 5; k++) EXPECT_EQ(still.v[k], slow.v[k]) << k;
  // 8.6 x 0.21^0.53 = 3.727 against 3.756: a little less exchange with the air.
  EXPECT_NE(moving.v[4], slow.v[4]);
}

TEST(ComfortModel, SensationTemperatureBoundsAndPhysicalSense) {
  const float lw20 = static_cast<float>(0.95 * kSigma * std::pow(293.0, 4));
  // A load below the reference's at 20 degrees reads 20; above its load at
  // 60, 60.
  EXPECT_EQ(run(-10, 50, 5, 2, 1.0f, 0, 0, lw20).v[3], 20.0f);
  EXPECT_EQ(run(45, 90, 0.1f, 0.5f, 2, 300, 900, lw20 * 1.3f).v[3], 60.0f);
  // More sun, warmer; more wind, cooler.
  float last = 0;
  for (float eDir : {0.f, 100.f, 200.f, 400.f}) {
    const float s = run(20, 50, 1, 0.8f, 1.2f, 80, eDir, lw20).v[3];
    EXPECT_GE(s, last) << eDir;
    last = s;
  }
  EXPECT_GT(last, run(20, 50, 1, 0.8f, 1.2f, 80, 0, lw20).v[3]);
  last = 100;
  for (float v : {0.5f, 1.f, 2.f, 4.f, 8.f}) {
    const float s = run(25, 50, v, 0.5f, 1.2f, 100, 400, lw20).v[3];
    EXPECT_LE(s, last) << v;
    last = s;
  }
  EXPECT_LT(last, run(25, 50, 0.5f, 0.5f, 1.2f, 100, 400, lw20).v[3]);
  // Sun on a warm day: the radiant temperature above the air's; in shade
  // under a clear cold sky (emissivity 0.7), below it.
  EXPECT_GT(run(25, 50, 1, 0.5f, 1.2f, 100, 400, static_cast<float>(0.95 * kSigma * std::pow(298.0, 4))).v[4], 25);
  EXPECT_LT(run(20, 50, 0.5f, 1, 1.2f, 20, 0, static_cast<float>(0.7 * kSigma * std::pow(293.0, 4))).v[4], 20);
}

// A sensation temperature at a bound of the model says "this or beyond": its
// text marks it, whatever the number of decimals; other values, and
// comparisons (a difference of 20 degrees is a difference), keep the
// number. The model's own bounds are what the texts mark.
TEST(ComfortModel, ASensationTemperatureAtTheModelsBoundsIsMarked) {
  const float lw20 = static_cast<float>(0.95 * kSigma * std::pow(293.0, 4));
  const float low = run(-10, 50, 5, 2, 1.0f, 0, 0, lw20).v[kCmfSensationTemp];
  const float high = run(45, 90, 0.1f, 0.5f, 2, 300, 900, lw20 * 1.3f).v[kCmfSensationTemp];
  const struct {
    int index;
    float value;
    bool compared;
    int decimals;
    const char* text;
  } cases[] = {
      {kCmfSensationTemp, low, false, 1, "20.0 or below"},  {kCmfSensationTemp, high, false, 1, "60.0 or above"},
      {kCmfSensationTemp, 19.0f, false, 1, "19.0"}, {kCmfSensationTemp, 20.1f, false, 1, "20.1"},
      {kCmfSensationTemp, 59.9f, false, 1, "59.9"},          {kCmfSensationTemp, high, false, 2, "60.00 or above"},
      {kCmfSensationTemp, 20.0f, true, 1, "20.0"},           {kCmfSensationTemp, -60.0f, true, 2, "-60.00"},
      {kCmfMeanRadiantTemp, 20.0f, false, 1, "20.0"},        {kCmfSweatRate, 60.0f, false, 1, "60.0"},
      {kCmfSkinWetness, 20.0f, false, 2, "20.00"},
  };
  for (const auto& c : cases) {
    char text[64];
    comfortValueText(c.index, c.value, c.compared, c.decimals, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.index << " " << c.value << " " << c.compared;
  }
}

// Inputs a month table may hold by mistake or in extreme climates: every
// output stays a number.
TEST(ComfortModel, NoInputMakesNaNOrInfinity) {
  const float lw = static_cast<float>(0.95 * kSigma * std::pow(293.0, 4));
  const struct {
    float ta, rh, v, clo, eDif, eDir, eLw;
  } cases[] = {
      {20, 50, 1, 0, 100, 300, lw},     // no clothing
      {20, 50, 0, 0.5f, 100, 300, lw},  // no wind
      {20, 0, 1, 0.5f, 100, 300, lw},   // dry air
      {20, 100, 1, 0.5f, 100, 300, lw}, // saturated air
      {45, 100, 0, 0.1f, 300, 900, lw}, // air wetter than the skin
      {-60, 50, 10, 3, 0, 0, lw},       // polar
      {70, 10, 1, 0.5f, 300, 1000, lw}, // beyond any weather
      {20, 50, 1, 0.5f, 100, 300, 0},   // no long-wave
      {20, 50, 1, 0.5f, 0, 0, 0},       // night
      {20, 50, 1, 0.5f, -100, -5, -1},  // negative energies
      {20, 50, 1e6f, 1e6f, 1e9f, 1e9f, 1e9f},
      {NAN, NAN, NAN, NAN, NAN, NAN, NAN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ta << " " << c.rh << " " << c.v << " " << c.clo << " " << c.eLw);
    const Out o = run(c.ta, c.rh, c.v, c.clo, 1.2f, c.eDif, c.eDir, c.eLw);
    for (int k = 0; k < 5; k++) {
      EXPECT_TRUE(std::isfinite(o.v[k])) << k;
      EXPECT_GT(o.v[k], -1000) << k;
    }
    for (int k = 0; k < 3; k++) EXPECT_GE(o.v[k], 0) << k;
  }
  // An hour without long-wave is that of air radiating at its own
  // temperature, not of a sky at absolute zero.
  const Out none = run(20, 50, 1, 0.5f, 1.2f, 100, 300, 0);
  const Out air = run(20, 50, 1, 0.5f, 1.2f, 100, 300, static_cast<float>(0.95 * 5.67e-8 * std::pow(293.15, 4)));
  for (int k = 0; k < 5; k++) EXPECT_NEAR(none.v[k], air.v[k], 1e-3 * std::fabs(air.v[k]) + 1e-3) << k;
}

// ---- The computation ----

class ComfortTest : public SolarTest {
 protected:
  void SetUp() override {
    SolarTest::SetUp();
    SkyEmissivity = 0.95f;
    bqSetOption(kErasTimeStep, 0.25f);
  }
  void TearDown() override {
    SkyEmissivity = 0.95f;
    SolarTest::TearDown();
  }
  static Confort* ce() { return static_cast<Confort*>(analysis(kComfort)); }
};

TEST_F(ComfortTest, IsRegisteredWithItsName) {
  ASSERT_NE(ce(), nullptr);
  EXPECT_STREQ(ce()->acronyme(), "CE");
  Analysis* made = analysisCreate(kComfort);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->key, kComfort);
  delete made;
}

// The six weights sum to 1: a point that gets the same energies in every
// direction gets those energies.
TEST_F(ComfortTest, SixEqualDirectionsGiveOneDirectionsEnergies) {
  Groupe* g = siteScene("/scenes/w.urb", 45);
  selectDays({kJune15});
  Confort* c = ce();
  c->groupe = g;
  ASSERT_TRUE(c->initCalcul());
  for (int h = 0; h < 24; h++) {
    usedJours[0].direct[h] = 10.0f * h;
    usedJours[0].diffus[h] = 3.0f * h;
    usedJours[0].reflechi[h] = 1.0f;
  }
  for (float w : {0.06f, 0.06f, 0.22f, 0.22f, 0.22f, 0.22f}) cmf_add_face_nrj(w);
  for (int h = 0; h < 24; h++) {
    EXPECT_NEAR(cmf_nrjs_vect[h * 3 + 0], 10.0f * h, 1e-4f * h + 1e-5f);
    EXPECT_NEAR(cmf_nrjs_vect[h * 3 + 1], 3.0f * h + 1, 1e-4f * h + 1e-5f);
    EXPECT_EQ(cmf_nrjs_vect[h * 3 + 2], 0.0f);
  }
  c->endCalcul();
}

// Long-wave from an open sky, from a face in front, and with the solar
// access' own pixel counts.
TEST_F(ComfortTest, LongWaveFromTheSkyAndTheFaces) {
  selectDays({kJune15});
  Confort* c = ce();
  const float ta = data_mois[5].valeurs[kMoisTempAir];
  const double skyLw = 0.95 * kSigma * std::pow(273.0 + ta, 4);
  const float S = ComputingRay * ComputingRay * 3.1415926f - 5.9f;
  const float up[3] = {0, 0, 1}, south[3] = {0, -1, 0};
  float p[3] = {0, 0, 0};

  Groupe* open = siteScene("/scenes/lw.urb", 45);
  c->groupe = open;
  ASSERT_TRUE(c->initCalcul());
  cmf_calculer_jours_lw(open, p, const_cast<float*>(up), false, 0.5f);
  const jourSolaire& day = usedJours[0];
  const int first = static_cast<int>(day.lever), end = static_cast<int>(day.coucher + 1);
  for (int h = 0; h < 24; h++) {
    SCOPED_TRACE(h);
    if (h >= first && h < end)
      EXPECT_NEAR(cmf_nrjs_vect[h * 3 + 2], 0.5 * skyLw, 0.5 * skyLw * 1e-3);
    else
      EXPECT_EQ(cmf_nrjs_vect[h * 3 + 2], 0.0f);
  }
  c->endCalcul();

  // A large warm face in front, a small one beside: the large one sends
  // its emission by its share of the disc; the small one (20 pixels or
  // fewer) sends nothing but still hides its sky.
  Groupe* g = siteScene("/scenes/lw2.urb", 45);
  const int big = face(g, {-10, -10, -10, 10, -10, -10, 10, -10, 10, -10, -10, 10});
  const int small = face(g, {1.8f, -9, 1.8f, 2.2f, -9, 1.8f, 2.2f, -9, 2.2f, 1.8f, -9, 2.2f});
  g->contours[big].props.surf_temp = 40;
  g->contours[big].props.emissivity = 0.9f;
  g->contours[small].props.surf_temp = 500;
  tree(g);
  c->groupe = g;
  ASSERT_TRUE(c->initCalcul());
  cmf_calculer_jours_lw(g, p, const_cast<float*>(south), false, 1.0f);
  const int nb = g->contours[big].counter, ns = g->contours[small].counter;
  ASSERT_GT(nb, 1000);
  ASSERT_GT(ns, 0);
  ASSERT_LE(ns, 20);
  const double faces = nb * 0.9 * kSigma * std::pow(313.0, 4) / S;
  const double open2 = (S - nb - ns) / S;
  const int noon = 12;
  EXPECT_NEAR(cmf_nrjs_vect[noon * 3 + 2], open2 * skyLw + faces, 0.01 * (open2 * skyLw + faces));
  // Reusing the counts as they stand gives the sky as (S - T) / S.
  memset(cmf_nrjs_vect, 0, sizeof(float) * kComfortNrjDay);
  cmf_calculer_jours_lw(g, p, const_cast<float*>(south), true, 1.0f);
  EXPECT_NEAR(cmf_nrjs_vect[noon * 3 + 2], (S - nb - ns) / S * skyLw + faces, 1e-3 * (skyLw + faces));
  c->endCalcul();
}

// The hours option is forced on while the computation runs and comes back
// as the user had it on every way out.
TEST_F(ComfortTest, TheHoursOptionComesBackOnEveryPath) {
  Groupe* g = siteScene("/scenes/h.urb", 45);
  PointElement* e = points("P", {0, 0, 0, 1, 0, 0, 2, 0, 0});
  Confort* c = ce();
  // No day selected: refused with the solar access' warning, no file.
  bqSetOption(kErasHoursDetail, 0);
  Calcul* calc = bqCreateCalcul(c, g, e, false);
  calc->Execute(true);
  EXPECT_EQ(calc->state, calculNoResults);
  EXPECT_EQ(bqOptionsList[kErasHoursDetail].ivalue, 0);
  ASSERT_EQ(guard.bq.messages.size(), 1u);
  EXPECT_EQ(guard.bq.messages[0], (bq_test::RecordedMessage{"warning", getLS("lsk_eras_1", true)}));
  if (calc->resPath) {
    EXPECT_FALSE(bq_test::fileExists(calc->resPath));
  }
  EXPECT_EQ(cmf_res_vect, nullptr);

  selectDays({kJune15});
  for (int hours : {0, 1})
    for (int stopAt : {0, 2}) {
      SCOPED_TRACE(testing::Message() << hours << " " << stopAt);
      bqSetOption(kErasHoursDetail, hours);
      StopAfter::arm(stopAt);
      e->stopTest(StopAfter::test);
      calc->Execute(true);
      EXPECT_EQ(calc->state, stopAt ? calculPartial : calculComplete);
      EXPECT_EQ(bqOptionsList[kErasHoursDetail].ivalue, hours);
      EXPECT_EQ(cmf_res_vect, nullptr);
      EXPECT_EQ(cmf_nrjs_vect, nullptr);
    }
}

// The solar access marks the faces it has taken for reflection with their
// selected flag; the user's selection is the same after a comfort run,
// stopped or not.
TEST_F(ComfortTest, TheUsersSelectionSurvivesARunWithReflection) {
  selectDays({kJune15});
  bqSetOption(kErasReflected, 1);
  Groupe* g = siteScene("/scenes/sel.urb", 45);
  wall(g, -20, -6, 20, -6, -1, 10);
  wall(g, -20, 6, 20, 6, -1, 10);
  tree(g);
  g->contours[1].selected = 1;
  PointElement* e = points("P", {0, 0, 1, 1, 0, 1});
  Calcul* calc = bqCreateCalcul(ce(), g, e, false);
  for (int stopAt : {1, 0}) {
    StopAfter::arm(stopAt);
    e->stopTest(StopAfter::test);
    calc->Execute(true);
    EXPECT_EQ(calc->state, stopAt ? calculPartial : calculComplete);
    EXPECT_EQ(g->contours[0].selected, 0) << stopAt;
    EXPECT_EQ(g->contours[1].selected, 1) << stopAt;
  }
}

TEST_F(ComfortTest, WithoutASolarAccessNothingRuns) {
  Groupe* g = siteScene("/scenes/n.urb", 45);
  selectDays({kJune15});
  Glyphe* entry = bqGetGlypheByData(kGlypheAnalysis, reinterpret_cast<void*>(static_cast<intptr_t>(kSolarAccess)));
  ASSERT_NE(entry, nullptr);
  void* kept = entry->data;
  entry->data = nullptr;
  bqSetOption(kErasHoursDetail, 0);
  Confort* c = ce();
  c->groupe = g;
  EXPECT_FALSE(c->initCalcul());
  EXPECT_FALSE(c->readInit());
  entry->data = kept;
  EXPECT_EQ(bqOptionsList[kErasHoursDetail].ivalue, 0);
  ASSERT_EQ(guard.bq.messages.size(), 2u);
  EXPECT_EQ(guard.bq.messages[0],
            (bq_test::RecordedMessage{"error", "Confort::initCalcul : Solar access calculator not defined."}));
  EXPECT_EQ(guard.bq.messages[1],
            (bq_test::RecordedMessage{"error", "Confort::readInit : Solar access calculator not defined."}));
}

// At noon in June on open ground the sun warms the radiant temperature above
// the air's; at the foot of a high wall that hides the sun it feels cooler,
// and under a clear cold sky the radiant temperature falls below the air's.
TEST_F(ComfortTest, RadiantTemperatureInSunAndInShade) {
  Confort* c = ce();
  selectDays({kJune15});
  Groupe* open = siteScene("/scenes/sun.urb", 45);
  c->groupe = open;
  c->orientation = Zenith;
  ASSERT_TRUE(c->initCalcul());
  float p[3] = {0, 0, 1.5f};
  c->computeOnePoint(p);
  const float juneAir = data_mois[5].valeurs[kMoisTempAir];
  EXPECT_GT(cmf_res_vect[12 * 5 + kCmfMeanRadiantTemp], juneAir + 3);
  const float sunSensation = cmf_res_vect[12 * 5 + kCmfSensationTemp];
  c->endCalcul();

  // The same place with a wall hiding the sun: cooler.
  Groupe* walled = siteScene("/scenes/shade.urb", 45);
  const int wl = wall(walled, -500, -3, 500, -3, -1, 200);
  walled->contours[wl].props.surf_temp = juneAir;
  tree(walled);
  c->groupe = walled;
  ASSERT_TRUE(c->initCalcul());
  c->computeOnePoint(p);
  EXPECT_LT(cmf_res_vect[12 * 5 + kCmfSensationTemp], sunSensation);
  c->endCalcul();

  // Still air, a clear cold sky and a cool wall: the radiant temperature
  // falls below the air's.
  SkyEmissivity = 0.7f;
  data_mois[5].valeurs[kMoisVent] = 0.1f;
  walled->contours[wl].props.surf_temp = juneAir - 10;
  ASSERT_TRUE(c->initCalcul());
  c->computeOnePoint(p);
  EXPECT_LT(cmf_res_vect[12 * 5 + kCmfMeanRadiantTemp], juneAir);
  c->endCalcul();
}

// Records of two days, the value read, titles and the export's header.
TEST_F(ComfortTest, RecordsTitlesAndExportHeader) {
  Groupe* g = siteScene("/scenes/r.urb", 45);
  selectDays({kJune15, kMarch21});
  Confort* c = ce();
  c->groupe = g;
  ASSERT_TRUE(c->initCalcul());
  EXPECT_EQ(c->pointResultSize(), 240);
  for (int i = 0; i < 240; i++) cmf_res_vect[i] = static_cast<float>(i);
  FILE* f = tmpfile();
  c->writePointResult(f);
  EXPECT_EQ(ftell(f), 960);
  c->endCalcul();

  ASSERT_TRUE(c->readInit());
  const struct {
    int index, day, hour;
    float expected;
  } cases[] = {{3, 1, 13, 183}, {0, 0, 1, 0}, {4, 1, 24, 239}, {2, 0, 5, 22},
               {5, 0, 1, kElementNoValue}, {0, 2, 1, kElementNoValue}, {0, 0, 0, kElementNoValue}, {0, 0, 25, kElementNoValue}};
  for (const auto& k : cases) {
    rewind(f);
    c->readWhat[0] = k.index;
    c->readWhat[1] = k.day;
    c->readWhat[2] = k.hour;
    EXPECT_EQ(c->readPointResult(f), k.expected) << k.index << " " << k.day << " " << k.hour;
  }
  rewind(f);
  std::vector<float> all(241, -1);
  c->readCompletePointResult(f, all.data(), true);
  EXPECT_EQ(all[183], 183.0f);
  EXPECT_EQ(all[240], -1.0f);
  c->readEnd();
  EXPECT_EQ(cmf_res_vect, nullptr);
  fclose(f);

  char text[256];
  c->readWhat[0] = 3;
  c->readWhat[1] = 1;
  c->readWhat[2] = 13;
  c->resultsTitle(text, kElementZone);
  EXPECT_STREQ(text, "Sensation temp. [ \xb0" "C ] - Mar 21 - Hour 12 (solar time)");
  c->readWhat[0] = 1;
  bqSetOption(kCompareInPercent, 1);
  c->resultsTitle(text, kElementPolyline);
  EXPECT_STREQ(text, "Sweating evaporated [ % ] - Mar 21 - Hour 12 (solar time)");
  bqSetOption(kCompareInPercent, 0);
  c->resultsTitle(text, kElementPoints);
  EXPECT_STREQ(text, ">>");

  // Every quantity with its unit: the wind as the program shows it, in
  // km/h (it keeps m/s: 10 m/s is 36 km/h), and which time the hours are.
  resProps = {45.04f, 2.5f, 100, 1, 2, -3, 0, 0};
  data_mois[5].valeurs[kMoisTempAir] = -11;
  data_mois[5].valeurs[kMoisVent] = 10;
  data_mois[5].valeurs[kMoisVetement] = 1.5f;
  data_mois[2].valeurs[kMoisTempAir] = 12.5f;
  data_mois[2].valeurs[kMoisVent] = 0.5f;
  data_mois[2].valeurs[kMoisVetement] = 0.75f;
  f = tmpfile();
  c->exportHeader(f);
  fflush(f);
  rewind(f);
  std::string h(8192, 0);
  h.resize(fread(&h[0], 1, h.size(), f));
  fclose(f);
  std::string expected =
      "# Parameters : Lat: 45.0, Lon: 2.5, Alt: 100.0, Hindrance: [1.0, 2.0], GMT: -3\n# Computed Days :"
      "\n# \t\tJun/15 (Air temp.= -11.00 \xb0" "C, Wind speed= 36.00 km/h, Clothing= 1.50 clo)"
      "\n# \t\tMar/21 (Air temp.= 12.50 \xb0" "C, Wind speed= 1.80 km/h, Clothing= 0.75 clo)"
      "\n# Values by Day & by Hour : Sweat rate [gr/h], Sweat evaporated [gr/h], Skin wetness [-], Sensation temp "
      "[\xb0" "C], MRT [\xb0" "C]"
      "\n# Hours h:0 to h:23 are hours of solar time, each centred on its hour (h:12 from 11:30 to 12:30 solar time)"
      "\n# Sensation temp is sought from 20.0 to 60.0 \xb0" "C: \"20.0 or below\" and \"60.0 or above\" are the "
      "model's bounds, not temperatures found"
      "\n# X\tY\tZ\t\n#\t\t\t";
  for (int hr = 0; hr < 24; hr++) expected += "h:" + std::to_string(hr) + "\t\t\t\t\t";
  EXPECT_EQ(h, expected);

  // A row: a line a day, then the 120 values.
  std::vector<float> values(240);
  for (int i = 0; i < 240; i++) values[i] = i * 0.5f;
  f = tmpfile();
  c->exportCompletePointResult(f, values.data(), false);
  fflush(f);
  rewind(f);
  std::string row(8192, 0);
  row.resize(fread(&row[0], 1, row.size(), f));
  fclose(f);
  std::string want;
  for (int d = 0; d < 2; d++) {
    want += "\n\t\t";
    for (int i = 0; i < 120; i++) {
      char v[32];
      snprintf(v, sizeof v, "\t%.1f", values[d * 120 + i]);
      want += v;
    }
  }
  EXPECT_EQ(row, want);
}

// A record value that no computation gives (not finite, or beyond what an
// int holds) makes the point's record no value: the value picked from it
// and its complete values.
TEST_F(ComfortTest, ARecordValueNoComputationGivesIsNoValue) {
  Groupe* g = siteScene("/scenes/r.urb", 45);
  selectDays({kJune15});
  Confort* c = ce();
  c->groupe = g;
  // The used days of a run: one, a record of 120 values.
  ASSERT_TRUE(c->initCalcul());
  c->endCalcul();
  ASSERT_TRUE(c->readInit());
  const struct {
    const char* name;
    float odd;    // the value of hour 5's skin wetness
    bool usable;
  } cases[] = {{"as computed", 0.75f, true}, {"1.4e31", 1.4e31f, false}, {"infinite", -INFINITY, false},
               {"not a number", NAN, false}, {"beyond an int", 2.2e9f, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<float> record(120);
    for (int i = 0; i < 120; i++) record[i] = i * 0.25f;
    record[5 * 5 + 2] = k.odd;
    FILE* f = tmpfile();
    fwrite(record.data(), sizeof(float), 120, f);
    rewind(f);
    c->readWhat[0] = 3;
    c->readWhat[1] = 0;
    c->readWhat[2] = 13;
    EXPECT_EQ(c->readPointResult(f), k.usable ? record[12 * 5 + 3] : kElementNoValue);
    rewind(f);
    std::vector<float> all(120, -1);
    c->readCompletePointResult(f, all.data(), true);
    fclose(f);
    EXPECT_EQ(all[0], k.usable ? 0.0f : kElementNoValue);
    EXPECT_EQ(all[119], k.usable ? 119 * 0.25f : kElementNoValue);
  }
  c->readEnd();
}

// The header block is the solar access': written, read and matched as such.
TEST_F(ComfortTest, TheHeaderBlockIsTheSolarAccessOne) {
  Groupe* g = siteScene("/scenes/x.urb", 45);
  selectDays({kJune15});
  Confort* c = ce();
  c->groupe = g;
  ASSERT_TRUE(c->initCalcul());
  FILE* f = tmpfile();
  c->writeExtraData(f);
  FILE* s = tmpfile();
  sa()->writeExtraData(s);
  fflush(f);
  fflush(s);
  EXPECT_EQ(ftell(f), ftell(s));
  EXPECT_GT(ftell(f), 100);
  rewind(f);
  EXPECT_TRUE(c->matchExtraData(f, true));
  rewind(f);
  EXPECT_TRUE(c->readExtraData(f));
  EXPECT_EQ(usedJours_nb, 1);
  EXPECT_EQ(eras_res_hours, 1) << "the comfort computes by hour";
  fclose(f);
  fclose(s);
  c->endCalcul();
}

// A run stopped after k points and resumed writes the bytes of one that
// never stopped, on points and on a zone.
TEST_F(ComfortTest, AStoppedRunResumesIntoTheBytesOfAWholeRun) {
  selectDays({kJune15});
  bqSetOption(kErasTimeStep, 0.5f);
  Groupe* g = siteScene("/scenes/resume.urb", 45);
  wall(g, -20, -6, 20, -6, 0, 10);
  roof(g, -2, -2, 2, 2, 4);
  tree(g);
  PointElement* pts = points("P", {0, 0, 1, 3, 1, 1, -4, 2, 1});
  const float z[] = {-3, -3, 0, 3, -3, 0, 3, 3, 0, -3, 3, 0};
  Element* zone = elementCreate(nullptr, kElementZone, 4, z, 3.0f, 0, 0, 1, false, false);
  ASSERT_NE(zone, nullptr);
  bqAddGlyphe(kGlypheElement, "Z", zone);
  for (int reflected : {0, 1})
    for (Element* e : {static_cast<Element*>(pts), zone}) {
      SCOPED_TRACE(testing::Message() << reflected << " " << e->type);
      bqSetOption(kErasReflected, reflected);
      Calcul* c = bqCreateCalcul(ce(), g, e, false);
      StopAfter::arm(0);
      e->stopTest(StopAfter::test);
      c->Execute(true);
      ASSERT_EQ(c->state, calculComplete);
      const std::string whole = bq_test::readFile(c->resPath);
      const int count = e->countOn();
      ASSERT_GE(count, 3);
      for (int k : {1, count - 1}) {
        remove(c->resPath);
        StopAfter::arm(k);
        c->Execute(false);
        EXPECT_EQ(c->state, calculPartial);
        StopAfter::arm(0);
        c->Execute(false);
        EXPECT_EQ(c->state, calculComplete);
        EXPECT_EQ(StopAfter::calls, count - k);
        EXPECT_EQ(bq_test::readFile(c->resPath), whole) << k;
      }
      remove(c->resPath);
    }
  EXPECT_TRUE(guard.bq.messages.empty());
}

// A complete export of a computation: the header from the file's own block,
// then per point its coordinates and a line of 120 values a day, the ones
// the records hold.
TEST_F(ComfortTest, ACompleteExportHoldsEveryHourOfEveryPoint) {
  selectDays({kJune15, kMarch21});
  bqSetOption(kResExportHeader, 1);
  bqSetOption(kResExportXYZ, 1);
  Groupe* g = siteScene("/scenes/exp.urb", 45);
  PointElement* e = points("P", {0, 0, 1, 2, 0, 1});
  Calcul* c = bqCreateCalcul(ce(), g, e, false);
  c->Execute(true);
  ASSERT_EQ(c->state, calculComplete);
  const std::string bytes = bq_test::readFile(c->resPath);
  const size_t at = bytes.size() - 2 * 240 * sizeof(float);
  std::vector<float> records(2 * 240);
  memcpy(records.data(), bytes.data() + at, records.size() * sizeof(float));
  const std::string path = temp.path() + "/cmf.txt";
  c->Export(path.c_str(), true);
  const std::string text = bq_test::readFile(path);
  EXPECT_NE(text.find("# Parameters : Lat: 45.0, Lon: 0.0, Alt: 0.0, Hindrance: [0.0, 0.0], GMT: 0\n# Computed Days :"),
            std::string::npos)
      << text;
  for (int p = 0; p < 2; p++) {
    char head[64];
    snprintf(head, sizeof head, "\n%.2f\t0.00\t1.00", 2.0f * p);
    size_t pos = text.find(head);
    ASSERT_NE(pos, std::string::npos) << head;
    pos += strlen(head);
    for (int d = 0; d < 2; d++) {
      ASSERT_EQ(text.compare(pos, 3, "\n\t\t"), 0) << p << " " << d;
      pos += 3;
      for (int i = 0; i < 120; i++) {
        const std::string v = "\t" + exportedText(i, records[p * 240 + d * 120 + i]);
        ASSERT_EQ(text.compare(pos, v.size(), v), 0) << p << " " << d << " " << i;
        pos += v.size();
      }
    }
  }
  EXPECT_TRUE(guard.bq.messages.empty());
}

// A real run in a cold month (-11 degrees C, wind 10 m/s): its export
// says what the numbers are (the wind in km/h as the program shows it, the
// hours in solar time) and marks each sensation temperature the model held
// at its bound, as the records hold them; so does the export of the values
// chosen in the results window.
TEST_F(ComfortTest, TheExportMarksTheSensationTemperaturesAtTheModelsBounds) {
  selectDays({kJune15});
  data_mois[5].valeurs[kMoisTempAir] = -11;
  data_mois[5].valeurs[kMoisVent] = 10;
  bqSetOption(kResExportHeader, 1);
  bqSetOption(kResExportXYZ, 1);
  Groupe* g = siteScene("/scenes/cold.urb", 45);
  PointElement* e = points("P", {0, 0, 1});
  Calcul* c = bqCreateCalcul(ce(), g, e, false);
  c->Execute(true);
  ASSERT_EQ(c->state, calculComplete);
  const std::string bytes = bq_test::readFile(c->resPath);
  std::vector<float> record(kComfortResDay);
  memcpy(record.data(), bytes.data() + bytes.size() - record.size() * sizeof(float), record.size() * sizeof(float));
  int bounded = 0;
  for (int h = 0; h < 24; h++) bounded += record[h * 5 + kCmfSensationTemp] == 20.0f;
  EXPECT_EQ(bounded, 24) << "at -11 degrees every hour is at the lower bound";

  const std::string path = temp.path() + "/cold.txt";
  ASSERT_TRUE(c->Export(path.c_str(), true));
  const std::string text = bq_test::readFile(path);
  EXPECT_NE(text.find("(Air temp.= -11.00 \xb0" "C, Wind speed= 36.00 km/h, Clothing= "), std::string::npos) << text;
  EXPECT_NE(text.find("\n# Hours h:0 to h:23 are hours of solar time"), std::string::npos) << text;
  size_t pos = text.find("\n0.00\t0.00\t1.00\n\t\t");
  ASSERT_NE(pos, std::string::npos) << text;
  pos += strlen("\n0.00\t0.00\t1.00\n\t\t");
  for (int i = 0; i < kComfortResDay; i++) {
    ASSERT_EQ(text[pos], '\t') << i;
    const size_t end = std::min(text.find('\t', pos + 1), text.find('\n', pos + 1));
    EXPECT_EQ(text.substr(pos + 1, end - pos - 1), exportedText(i, record[i])) << i;
    pos = end;
  }

  // The values chosen in the results window, on a line of two points: the
  // sensation temperature at hour 12 (solar time), held at its bound.
  const float ends[] = {0, 0, 1, 4, 0, 1};
  Element* line = elementCreate(nullptr, kElementPolyline, 2, ends, 4.0f, 0, 0, 1, false, false);
  ASSERT_NE(line, nullptr);
  bqAddGlyphe(kGlypheElement, "L", line);
  Calcul* onLine = bqCreateCalcul(ce(), g, line, false);
  onLine->Execute(true);
  ASSERT_EQ(onLine->state, calculComplete);
  ce()->readWhat[0] = kCmfSensationTemp;
  ce()->readWhat[1] = 0;
  ce()->readWhat[2] = 13;
  ASSERT_TRUE(onLine->Export(path.c_str(), false));
  const std::string chosen = bq_test::readFile(path);
  EXPECT_NE(chosen.find("Sensation temp. [ \xb0" "C ] - Jun 15 - Hour 12 (solar time)"), std::string::npos) << chosen;
  EXPECT_NE(chosen.find("\n0.00\t0.00\t1.00\t20.00 or below\n4.00\t0.00\t1.00\t20.00 or below\n"),
            std::string::npos)
      << chosen;
  EXPECT_TRUE(guard.bq.messages.empty());
}

// When the solar access cannot draw a point (the view is smaller than its
// square), the comfort record of that point holds the no-value mark.
TEST_F(ComfortTest, APointTheSolarAccessCannotDrawHasNoValue) {
  Groupe* g = siteScene("/scenes/small.urb", 45);
  selectDays({kJune15});
  Confort* c = ce();
  c->groupe = g;
  ASSERT_TRUE(c->initCalcul());
  ASSERT_EQ(glInitCalcul(250, 250), 1);
  float p[3] = {0, 0, 1};
  c->computeOnePoint(p);
  FILE* f = tmpfile();
  c->writePointResult(f);
  EXPECT_EQ(ftell(f), 120 * 4);
  rewind(f);
  std::vector<float> v(120, 0);
  ASSERT_EQ(fread(v.data(), sizeof(float), 120, f), 120u);
  fclose(f);
  for (float x : v) ASSERT_EQ(x, kElementNoValue);
  ASSERT_EQ(glInitCalcul(W, H), 1);
  // The next point that can be drawn has its values again.
  c->computeOnePoint(p);
  f = tmpfile();
  c->writePointResult(f);
  rewind(f);
  ASSERT_EQ(fread(v.data(), sizeof(float), 120, f), 120u);
  fclose(f);
  for (float x : v) ASSERT_NE(x, kElementNoValue);
  c->endCalcul();
}

// The record a point writes.
std::vector<float> recordOf(Confort* c) {
  FILE* f = tmpfile();
  c->writePointResult(f);
  std::vector<float> v(static_cast<size_t>(c->pointResultSize()), 0.0f);
  rewind(f);
  const size_t got = fread(v.data(), sizeof(float), v.size(), f);
  fclose(f);
  v.resize(got);
  return v;
}

// Points computed together (the solar access' masks, and the long-wave views
// of a batch made, filled and counted on several threads without drawing)
// each get exactly the energies and the record they get alone, drawn and
// read back; a missing point fails and moves none of the others. The last
// point stands against a wall, which hides all its sky facing it. With
// reflection (its pass counts faces point by point) points go one at a time.
TEST_F(ComfortTest, PointsComputedTogetherGetTheirOwnRecords) {
  selectDays({kJune15, kMarch21});
  bqSetOption(kErasTimeStep, 0.5f);
  Groupe* g = siteScene("/scenes/together.urb", 45);
  const int south = wall(g, -60, -12, 60, -12, -0.01f, 15);
  const int north = wall(g, -60, 12, 60, 12, -0.01f, 25);
  wall(g, 20, -12, 20, 12, -0.01f, 40);
  roof(g, -8, -4, -2, 4, 3);
  g->contours[south].props.surf_temp = 35;
  g->contours[north].props.surf_temp = 5;
  tree(g);
  Confort* c = ce();
  c->groupe = g;
  ASSERT_TRUE(c->initCalcul());
  ASSERT_EQ(c->pointsAtOnce(), kComfortPointsAtOnce);
  const size_t nrjFloats = 2 * kComfortNrjDay, resFloats = 2 * kComfortResDay;
  std::vector<std::vector<float>> points, nrjs, res;
  for (int i = 0; i < kComfortPointsAtOnce + 3; i++)
    points.push_back({-30.0f + 2.1f * i, -10.0f + 0.8f * i, 1.0f + 0.3f * (i % 3)});
  points.push_back({-40.0f, -11.95f, 1.5f});
  for (auto& p : points) {
    c->computeOnePoint(p.data());
    res.push_back(recordOf(c));
    ASSERT_EQ(res.back(), std::vector<float>(cmf_res_vect, cmf_res_vect + resFloats)) << "computed alone";
    nrjs.emplace_back(cmf_nrjs_vect, cmf_nrjs_vect + nrjFloats);
  }
  // The walls' own long-wave shows in the energies: the views count them.
  EXPECT_NE(nrjs[0][12 * 3 + 2], nrjs[kComfortPointsAtOnce][12 * 3 + 2]);
  for (int shift : {0, 3, 4}) {
    std::vector<float*> batch;
    for (int i = shift; i < (int)points.size() && (int)batch.size() < kComfortPointsAtOnce; i++)
      batch.push_back(i == 5 ? nullptr : points[i].data());
    c->computePoints(batch.data(), (int)batch.size());
    for (int k = 0; k < (int)batch.size(); k++) {
      SCOPED_TRACE(testing::Message() << "point " << k + shift << " in square " << k);
      c->takeResult(k);
      if (!batch[k]) {
        EXPECT_EQ(recordOf(c), std::vector<float>(resFloats, kElementNoValue)) << "the missing point";
        continue;
      }
      EXPECT_EQ(recordOf(c), res[k + shift]);
      EXPECT_EQ(std::vector<float>(cmf_nrjs_vect, cmf_nrjs_vect + nrjFloats), nrjs[k + shift]);
    }
  }
  c->endCalcul();
  bqSetOption(kErasReflected, 1);
  ASSERT_TRUE(c->initCalcul());
  EXPECT_EQ(c->pointsAtOnce(), 1) << "with reflection";
  c->endCalcul();
}

// ---- The point panel ----

// Pixels that differ from the black background in a box.
int litPixels(int x, int y, int w, int h) {
  const std::vector<unsigned char> px = bq_test::readBackBytes(x, y, w, h);
  int n = 0;
  for (size_t i = 0; i < px.size(); i += 3) n += px[i] + px[i + 1] + px[i + 2] > 0;
  return n;
}

class ComfortPanelTest : public ComfortTest {
 protected:
  void SetUp() override {
    ComfortTest::SetUp();
    float* c = bqOptionsList[kTextColor].farray;
    c[0] = c[1] = c[2] = 1;
    bqSetOption(kHourResHeight, 50);  // the panel takes at least 65
    bqSetOption(kCompareInPercent, 0);
    // The view draws its panels with blending on, as the scene drawing
    // leaves it.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Groupe* g = siteScene("/scenes/panel.urb", 45);
    selectDays({kJune15, kMarch21});
    ce()->groupe = g;
    ASSERT_TRUE(ce()->initCalcul());
    for (int d = 0; d < 2; d++) {
      usedJours[d].lever = 5.4f;
      usedJours[d].coucher = 18.6f;
    }
  }
  void TearDown() override {
    ce()->endCalcul();
    ComfortTest::TearDown();
  }
  // x, y, z then two days of 24 hours: sweat rate 100, evaporated 50,
  // wetness 0.5 + h / 100, sensation 20 + h, radiant 10 + h / 2.
  static std::vector<float> values() {
    std::vector<float> v = {0, 0, 0};
    for (int d = 0; d < 2; d++)
      for (int h = 0; h < 24; h++) v.insert(v.end(), {100, 50, 0.5f + h / 100.0f, 20.0f + h, 10 + h / 2.0f});
    return v;
  }
};

// Each title starts at its column: dark just left of it, lit within the
// two columns a glyph's bearing may add.
TEST_F(ComfortPanelTest, ColumnTitles) {
  for (int percent : {0, 1}) {
    SCOPED_TRACE(percent);
    bqSetOption(kCompareInPercent, percent);
    glClear(GL_COLOR_BUFFER_BIT);
    ce()->drawPointHeader(0, 300);
    for (int x : {30, 150, 200, 290, 390, 470, 550}) {
      // "Sens. temp. [%]" is wider than its 80 pixels and runs up to "MRT".
      if (!(percent && x == 550)) {
        EXPECT_EQ(litPixels(x - 3, 296, 3, 20), 0) << x;
      }
      EXPECT_GT(litPixels(x, 296, 3, 20), 0) << x;
    }
    EXPECT_EQ(litPixels(0, 296, 29, 20), 0);
  }
  bqSetOption(kCompareInPercent, 0);
}

TEST_F(ComfortPanelTest, WithoutAPointOrADayOnlyThePromptShows) {
  PointElement* e = points("P", {0, 0, 0, 1, 0, 0});
  e->pointOn(0);
  ce()->readWhat[1] = 0;
  std::vector<float> v = values();
  EXPECT_EQ(ce()->drawPointResult(e, 0, 400, W, H, v.data()), 400);
  // The prompt at (150, h - 100) and nothing else.
  EXPECT_GT(litPixels(150, H - 104, 300, 20), 50);
  EXPECT_EQ(litPixels(0, 0, W, H - 104), 0);
  EXPECT_EQ(litPixels(0, H - 84, W, 84), 0);
}

// A chosen day without a selected point: its line and chart, no table. The
// chart is H = 65 high, 5 under the day's line, bars from the zero line at
// its bottom (every value is positive).
TEST_F(ComfortPanelTest, AChosenDayDrawsItsChartWithoutTheTable) {
  PointElement* e = points("P", {0, 0, 0, 1, 0, 0});
  e->pointOn(0);
  ce()->readWhat[1] = 2;
  std::vector<float> v = values();
  const int y = 400, Hc = 65, yb = y - Hc - 5, X0 = 120;
  const int next = ce()->drawPointResult(e, 0, y, W, H, v.data());
  EXPECT_GT(next, 200) << "no table of 24 rows";
  EXPECT_LT(next, yb);
  // Range 0 .. 100: the sweat rate bar fills the chart, the evaporated one
  // half of it; the three others grow from their series' minimum.
  for (int h = 3; h <= 21; h++) {
    SCOPED_TRACE(h);
    const int X = X0 + 18 * h;
    const bool lit = h >= 5 && h <= 19;
    const std::vector<unsigned char> rate = bq_test::readBackBytes(X - 6, yb + 50, 1, 1);
    const std::vector<unsigned char> evap = bq_test::readBackBytes(X - 3, yb + 20, 1, 1);
    const std::vector<unsigned char> evapTop = bq_test::readBackBytes(X - 3, yb + 40, 1, 1);
    EXPECT_EQ(std::vector<int>(rate.begin(), rate.end()), lit ? std::vector<int>({178, 0, 0}) : std::vector<int>({178, 178, 178}));
    EXPECT_EQ(std::vector<int>(evap.begin(), evap.end()), lit ? std::vector<int>({0, 178, 0}) : std::vector<int>({178, 178, 178}));
    EXPECT_EQ(std::vector<int>(evapTop.begin(), evapTop.end()), std::vector<int>({178, 178, 178}));
  }
  // The sensation series (0.9, 0.5, 0) rises from 0 at hour 5 to the full
  // height at 19.
  const std::vector<unsigned char> low = bq_test::readBackBytes(X0 + 18 * 6 + 3, yb + 10, 1, 1);
  const std::vector<unsigned char> high = bq_test::readBackBytes(X0 + 18 * 19 + 3, yb + 60, 1, 1);
  EXPECT_EQ(std::vector<int>(low.begin(), low.end()), std::vector<int>({178, 178, 178}));
  EXPECT_EQ(std::vector<int>(high.begin(), high.end()), std::vector<int>({230, 128, 0}));
}

// A selected point with one day chosen: chart, then a row for every hour.
TEST_F(ComfortPanelTest, ASelectedPointAddsTheHourTable) {
  PointElement* e = points("P", {0, 0, 0, 1, 0, 0});
  e->pointOn(1);
  ce()->readWhat[1] = 1;
  std::vector<float> v = values();
  v[3 + 7 * 5 + 3] = -2;  // a negative value shows in the hilite colour
  const int y = 475;
  const int next = ce()->drawPointResult(e, 0, y, W, H, v.data());
  EXPECT_LT(next, y - 65 - 24 * 15) << "24 rows under the chart";
  EXPECT_GT(next, 0);
}

// A sensation temperature the model held at a bound reads so in the hour
// table: "20.0 or below" runs on into the right part of its column, which a
// plain number leaves dark; compared values (differences) are plain numbers.
TEST_F(ComfortPanelTest, TheHourTableMarksSensationTemperaturesAtTheBounds) {
  PointElement* e = points("P", {0, 0, 0, 1, 0, 0});
  e->pointOn(1);
  ce()->readWhat[1] = 1;
  const int y = 475;
  auto markPixels = [&](float sensation, bool compared) {
    std::vector<float> v = values();
    for (int h = 0; h < 24; h++) v[3 + h * 5 + kCmfSensationTemp] = sensation;
    calculDrawnCompared = compared;
    glClear(GL_COLOR_BUFFER_BIT);
    const int next = ce()->drawPointResult(e, 0, y, W, H, v.data());
    calculDrawnCompared = false;
    // Right of a number in the sensation column (x 470), left of the next
    // column (550), from the table's last row up to its title, under the
    // chart's hour numbers.
    return litPixels(498, next, 40, y - 95 - next);
  };
  EXPECT_GT(markPixels(20.0f, false), 100);
  EXPECT_GT(markPixels(60.0f, false), 100);
  EXPECT_EQ(markPixels(35.0f, false), 0);
  EXPECT_EQ(markPixels(20.0f, true), 0);
}

}  // namespace
