// Solar access computed by drawing, checked against values worked out here
// from the sun's positions: day length, the clear-sky integral, the instants a
// wall hides the sun, closed-form view factors of the sky and of a face.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "solar_test_util.h"

using namespace calc_test;
using namespace solar_test;

namespace {

constexpr double kPi = 3.14159265358979;
const float kUp[3] = {0, 0, 1};

// The clear-sky direct irradiance on the horizontal written from its
// definition: air mass, the P polynomial and the turbidity factor of the month.
double clearSkyHorizontal(double E0, double hRad, double w, double beta) {
  if (hRad <= 0) return 0;
  const double m = 1 / (std::sin(hRad) + 0.15 * std::pow(hRad * 57.2957795 + 3.885, -1.253));
  const double P = 1.4899 - 2.1099 * std::cos(hRad) + 0.6322 * std::cos(2 * hRad) + 0.0252 * std::cos(3 * hRad) -
                   1.0022 * std::sin(hRad) + 1.0077 * std::sin(2 * hRad) - 0.2606 * std::sin(3 * hRad);
  const double T = beta * (16 + 0.22 * w) + (m + 85) / (39.5 * std::exp(-w) + 47.4) + 0.1;
  return E0 * std::exp(-P * m * T) * std::sin(hRad);
}

class SolarAccessTest : public SolarTest {};

TEST_F(SolarAccessTest, OpenSkyMatchesDayLengthAndClearSkyIntegral) {
  const float latitude = 45;
  Groupe* g = siteScene("/scenes/open.urb", latitude);
  selectDays({kJune15});
  SolarAccess* s = sa();
  s->groupe = g;
  ASSERT_TRUE(s->initCalcul());
  computeAt(s, g, {0, 0, 0}, kUp);
  ASSERT_FALSE(eras_point_failed);
  const jourSolaire& day = usedJours[0];

  // Day length from the declination: acos(-tan(lat) tan(decl)) x 24 / pi.
  const double decl = declinaison_jour(kJune15);
  const double length = std::acos(-std::tan(latitude * kPi / 180) * std::tan(decl)) * 24 / kPi;
  EXPECT_NEAR(sum24(day.soleil), length, 0.05 + 1e-3);

  // The day's direct energy: the irradiance integrated over the day with a
  // step far finer than the computation's.
  const _data_mois& june = data_mois[5];
  double integral = 0;
  const double dt = 0.001;
  for (double t = 12 - length / 2; t < 12 + length / 2; t += dt) {
    const double h = hauteur_solaire(static_cast<float>(decl), static_cast<float>(t), latitude) * kPi / 180;
    integral += clearSkyHorizontal(eclairement_extraterrestre(kJune15), h, june.valeurs[kMoisHumidite],
                                   june.valeurs[kMoisTurbidite]) * dt;
  }
  EXPECT_NEAR(sum24(day.direct), integral, 0.005 * integral);
  // Each hour slot holds its own part: the hour centred on noon is the largest.
  for (int h = 0; h < 24; h++) EXPECT_LE(day.direct[h], day.direct[12] + 1e-3) << h;
  s->endCalcul();
}

TEST_F(SolarAccessTest, OpenSkyWithAWeatherFileGetsTheFilesHorizontalValues) {
  Groupe* g = siteScene("/scenes/open.urb", 45);
  selectDays({kJune15});
  meteoData = new meteoFileData();
  float* v = meteoData->jourData(6, 15);
  ASSERT_NE(v, nullptr);
  for (int h = 0; h < 24; h++) {
    v[h] = 200;       // direct, Wh/m2 in each hour
    v[24 + h] = 50;   // diffuse
    v[48 + h] = 0.25f;  // a quarter of the sky covered
  }
  bqSetOption(kUseMeteoFile, 1);
  SolarAccess* s = sa();
  s->groupe = g;
  ASSERT_TRUE(s->initCalcul());
  computeAt(s, g, {0, 0, 0}, kUp);
  const jourSolaire& day = usedJours[0];
  const float up = erasDayStepCount(&day, PAS_H) * PAS_H;
  EXPECT_NEAR(sum24(day.direct), 200 * up, 0.5f);
  EXPECT_NEAR(sum24(day.soleil), 0.75f * up, 1e-3f);
  // The sky factor of open sky: every pixel open but the horizon ring drawn
  // round the disc, about 2 pi r of the pi r^2 pixels.
  const float K = sum24(day.diffus) / (50 * up);
  EXPECT_LT(K, 1.0f);
  EXPECT_NEAR(K, 1 - 2 / ComputingRay, 0.01f);
  s->endCalcul();
}

// The sun's ray from the point hits the wall y = -10, |x| < 2000, 0 < z < top.
bool wallHides(const float* sun, float top) {
  if (sun[1] >= 0) return false;
  const double k = -10.0 / sun[1];
  const double z = 0.02 + k * sun[2], x = k * sun[0];
  return z < top && std::fabs(x) < 2000;
}

TEST_F(SolarAccessTest, ALongWallSouthHidesTheSunWhileBelowItsTop) {
  const float latitude = 45, top = 30;
  Groupe* g = siteScene("/scenes/wall.urb", latitude);
  wall(g, -2000, -10, 2000, -10, 0, top);
  selectDays({kJune15});
  bqSetOption(kErasSunshineTimeIntervals, 1);
  SolarAccess* s = sa();
  s->groupe = g;
  ASSERT_TRUE(s->initCalcul());
  computeAt(s, g, {0, 0, 0}, kUp);
  const jourSolaire& day = usedJours[0];

  // The instants the sun goes behind the wall and comes out, step by step.
  std::vector<float> bounds;
  bool hidden = true;
  float seen = 0;
  const int steps = erasDayStepCount(&day, PAS_H);
  for (int k = 0; k < steps; k++) {
    const float t = erasStepTime(&day, PAS_H, k);
    float sun[3];
    ASSERT_EQ(erasPointsphereHeure(&day, latitude, t, sun), 1);
    const bool h = wallHides(sun, top);
    if (h != hidden) bounds.push_back(t);
    hidden = h;
    if (!h) seen += PAS_H;
  }
  ASSERT_EQ(bounds.size(), 3u) << "rise, behind the wall, out again";
  for (size_t i = 0; i < bounds.size(); i++) EXPECT_NEAR(day.intervalles[i], bounds[i], 2 * PAS_H + 1e-4) << i;
  EXPECT_NEAR(day.intervalles[3], day.coucher, 1e-5) << "the sunset closes the last interval";
  EXPECT_EQ(day.intervalles[4], 0.0f);
  EXPECT_NEAR(sum24(day.soleil), seen, 3 * PAS_H);
  s->endCalcul();
}

TEST_F(SolarAccessTest, TranslucentFacesLetThroughWhatTheirOpacityAndDiffusionSay) {
  Groupe* open = siteScene("/scenes/open.urb", 45);
  selectDays({kJune15});
  SolarAccess* s = sa();
  s->groupe = open;
  ASSERT_TRUE(s->initCalcul());
  computeAt(s, open, {0, 0, 0}, kUp);
  const float dir0 = sum24(usedJours[0].direct), sun0 = sum24(usedJours[0].soleil),
              dif0 = sum24(usedJours[0].diffus);
  s->endCalcul();

  const struct {
    float opacity, diffusion;
    float direct, diffuse;  // shares of the open-sky values let through
  } cases[] = {
      {0.995f, 0, 0, 0.005f},  // opaque enough to block the beam
      {0.5f, 0, 0.5f, 0.5f},   // half of the beam and half of the sky
      {0.5f, 1, 0, 0.5f},      // scatters the whole beam, lets half the sky through
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opacity + c.diffusion * 10);
    Groupe* g = siteScene("/scenes/roof.urb", 45);
    const int f = roof(g, -10000, -10000, 10000, 10000, 5);
    g->contours[f].props.opacity = c.opacity;
    g->contours[f].props.diffusion = c.diffusion;
    s->groupe = g;
    ASSERT_TRUE(s->initCalcul());
    computeAt(s, g, {0, 0, 0}, kUp);
    // A framebuffer byte holds the alpha to 1/255.
    EXPECT_NEAR(sum24(usedJours[0].direct) / dir0, c.direct, 0.01f);
    EXPECT_NEAR(sum24(usedJours[0].soleil) / sun0, c.direct, 0.01f);
    EXPECT_NEAR(sum24(usedJours[0].diffus) / dif0, c.diffuse, 0.02f);
    s->endCalcul();
  }
}

TEST_F(SolarAccessTest, WithoutTheHoursDetailEachDayIsInSlotZero) {
  Groupe* g = siteScene("/scenes/wall.urb", 45);
  wall(g, -2000, -10, 2000, -10, 0, 30);
  selectDays({kJune15, kMarch21});
  SolarAccess* s = sa();
  s->groupe = g;
  ASSERT_TRUE(s->initCalcul());
  computeAt(s, g, {0, 0, 0}, kUp);
  float hourly[2][3];
  for (int d = 0; d < 2; d++) {
    hourly[d][0] = sum24(usedJours[d].direct);
    hourly[d][1] = sum24(usedJours[d].soleil);
    hourly[d][2] = sum24(usedJours[d].diffus);
  }
  s->endCalcul();
  bqSetOption(kErasHoursDetail, 0);
  ASSERT_TRUE(s->initCalcul());
  computeAt(s, g, {0, 0, 0}, kUp);
  for (int d = 0; d < 2; d++) {
    const jourSolaire& day = usedJours[d];
    EXPECT_NEAR(day.direct[0], hourly[d][0], 1e-3f * hourly[d][0]);
    EXPECT_NEAR(day.soleil[0], hourly[d][1], 1e-3f);
    EXPECT_NEAR(day.diffus[0], hourly[d][2], 1e-3f * hourly[d][2]);
    for (int h = 1; h < 24; h++) EXPECT_EQ(day.direct[h] + day.soleil[h] + day.diffus[h], 0.0f) << h;
  }
  s->endCalcul();
}

TEST_F(SolarAccessTest, LateStepsBeforeMidnightJoinTheMidnightSlot) {
  // Far north in June the sun never sets: the steps from 23.5 h on fall in
  // the hour centred on midnight and are counted in the day's totals.
  Groupe* g = siteScene("/scenes/north.urb", 75);
  selectDays({kJune21});
  SolarAccess* s = sa();
  s->groupe = g;
  ASSERT_TRUE(s->initCalcul());
  computeAt(s, g, {0, 0, 0}, kUp);
  const jourSolaire& day = usedJours[0];
  EXPECT_NEAR(sum24(day.soleil), 24.0f, 1e-3f);
  // Midnight's slot gathers 23.5-24 and 0-0.5: one hour like the others.
  EXPECT_NEAR(day.soleil[0], 1.0f, 1e-3f);
  s->endCalcul();
}

// The isotropic sky factor K is the orthogonal projection's open share: the
// cosine-weighted view of the sky. In the middle of an infinitely long
// canyon of half-width w and height h it is sin(atan(w / h)).
TEST_F(SolarAccessTest, DiffuseSkyFactorsAgreeWithClosedForms) {
  selectDays({kJune15});
  SolarAccess* s = sa();
  Groupe* open = siteScene("/scenes/open.urb", 45);
  s->groupe = open;
  ASSERT_TRUE(s->initCalcul());
  erasCalculerENvects(kUp, true);
  const float unobstructed = sum24(usedJours[0].diffus);
  computeAt(s, open, {0, 0, 0}, kUp);
  const float ring = 1 - sum24(usedJours[0].diffus) / unobstructed;  // the horizon ring's share
  s->endCalcul();

  const struct {
    float w, h;
  } canyons[] = {{10, 10}, {10, 20}, {20, 5}};
  for (const auto& c : canyons) {
    Groupe* g = siteScene("/scenes/canyon.urb", 45);
    wall(g, -2000, -c.w, 2000, -c.w, -0.01f, c.h);
    wall(g, -2000, c.w, 2000, c.w, -0.01f, c.h);
    s->groupe = g;
    ASSERT_TRUE(s->initCalcul());
    computeAt(s, g, {0, 0, 0}, kUp);
    const double expected = std::sin(std::atan(c.w / c.h));
    // The walls hide about half of the ring; the raster's edges add a little.
    EXPECT_NEAR(sum24(usedJours[0].diffus) / unobstructed, expected - ring / 2, 0.01) << c.w << " " << c.h;
    s->endCalcul();
  }

  // The CIE overcast sky: 1 for the whole sky above a horizontal surface;
  // for a vertical one, whatever way it faces, the sky's luminance
  // (1 + 2 sin a) weighted by the cosine gives (pi/2 + 4/3) / (7 pi / 3).
  bqSetOption(kIsotropicSky, 0);
  s->groupe = open;
  ASSERT_TRUE(s->initCalcul());
  computeAt(s, open, {0, 0, 0}, kUp);
  EXPECT_NEAR(sum24(usedJours[0].diffus) / unobstructed, 1.0, 0.01);
  const double vertical = (kPi / 2 + 4.0 / 3) / (7 * kPi / 3);
  const float east[3] = {1, 0, 0}, north[3] = {0, 1, 0};
  computeAt(s, open, {0, 0, 0}, east);
  EXPECT_NEAR(sum24(usedJours[0].diffus) / unobstructed, vertical, 0.01);
  s->endCalcul();

  // Facing a wall that rises 45 degrees in front of it, a vertical surface
  // sees the same share of that sky facing east or facing north.
  float k[2];
  const float* normals[2] = {east, north};
  for (int i = 0; i < 2; i++) {
    Groupe* g = siteScene("/scenes/facing.urb", 45);
    if (i == 0)
      wall(g, 10, -2000, 10, 2000, -100, 10);
    else
      wall(g, -2000, 10, 2000, 10, -100, 10);
    s->groupe = g;
    ASSERT_TRUE(s->initCalcul());
    computeAt(s, g, {0, 0, 0}, normals[i]);
    k[i] = sum24(usedJours[0].diffus) / unobstructed;
    s->endCalcul();
  }
  EXPECT_GT(k[0], 0.05f);
  EXPECT_LT(k[0], vertical - 0.05f);
  EXPECT_NEAR(k[0], k[1], 0.005f);
}

// View factor from a small surface to a parallel rectangle centred in front
// of it, half sides a and b at distance d.
double parallelViewFactor(double a, double b, double d) {
  const double X = a / d, Y = b / d;
  return 2 / kPi *
         (X / std::sqrt(1 + X * X) * std::atan(Y / std::sqrt(1 + X * X)) +
          Y / std::sqrt(1 + Y * Y) * std::atan(X / std::sqrt(1 + Y * Y)));
}

TEST_F(SolarAccessTest, AFaceReflectsItsEnergiesTimesAlbedoAndViewFactor) {
  selectDays({kJune15});
  bqSetOption(kErasReflected, 1);
  SolarAccess* s = sa();
  const float south[3] = {0, -1, 0};
  const float northFacing[3] = {0, 1, 0};

  // The energies of the face itself: a north-facing vertical surface with
  // nothing in front of it (the diffuse reduced by the horizon ring only).
  Groupe* open = siteScene("/scenes/open.urb", 45);
  s->groupe = open;
  ASSERT_TRUE(s->initCalcul());
  computeAt(s, open, {0, 0, 0}, northFacing);
  const float faceEnergy = sum24(usedJours[0].direct) + sum24(usedJours[0].diffus);
  s->endCalcul();

  const struct {
    float half;  // half side of the square face, 10 in front of the point
    float albedo;
  } cases[] = {{10, 0.3f}, {10, 0.6f}, {30, 0.5f}};
  for (const auto& c : cases) {
    Groupe* g = siteScene("/scenes/mirror.urb", 45);
    const int f = face(g, {-c.half, -10, -c.half, c.half, -10, -c.half, c.half, -10, c.half, -c.half, -10, c.half});
    g->contours[f].props.albedo = c.albedo;
    tree(g);
    s->groupe = g;
    ASSERT_TRUE(s->initCalcul());
    computeAt(s, g, {0, 0, 0}, south);
    ASSERT_FALSE(eras_point_failed);
    const double expected = c.albedo * faceEnergy * parallelViewFactor(c.half, c.half, 10);
    EXPECT_NEAR(sum24(usedJours[0].reflechi), expected, 0.03 * expected) << c.half << " " << c.albedo;
    const float plane[4] = {0, 1, 0, 10};
    EXPECT_NE(get_face_participante_plan(f, plane), nullptr) << "one cache entry, facing the point";
    EXPECT_EQ(nb_faces_ref, 1);
    s->endCalcul();
  }
}

TEST_F(SolarAccessTest, FacesSeenByTwentyPixelsOrFewerReflectNothing) {
  selectDays({kJune15});
  bqSetOption(kErasReflected, 1);
  SolarAccess* s = sa();
  const float south[3] = {0, -1, 0};
  // Square faces 10 in front of the point: about side^2 / (pi 100) of the
  // 31,410 disc pixels.
  const float sides[] = {0.3f, 0.45f, 0.6f, 1.0f};
  for (float side : sides) {
    Groupe* g = siteScene("/scenes/small.urb", 45);
    const float a = side / 2;
    const int f = face(g, {-a, -10, -a, a, -10, -a, a, -10, a, -a, -10, a});
    g->contours[f].props.albedo = 1;
    tree(g);
    s->groupe = g;
    ASSERT_TRUE(s->initCalcul());
    computeAt(s, g, {0, 0, 0}, south);
    const int pixels = g->contours[f].counter;
    EXPECT_GT(pixels, 0) << side;
    if (pixels <= 20) {
      EXPECT_EQ(sum24(usedJours[0].reflechi), 0.0f) << side;
      EXPECT_EQ(nb_faces_ref, 0) << side;
    } else {
      EXPECT_GT(sum24(usedJours[0].reflechi), 0.0f) << side;
    }
    s->endCalcul();
  }
}

TEST_F(SolarAccessTest, TheUsersSelectionSurvivesAComputationStoppedOrNot) {
  selectDays({kJune15});
  bqSetOption(kErasReflected, 1);
  Groupe* g = siteScene("/scenes/sel.urb", 45);
  wall(g, -20, -10, 20, -10, -5, 10);
  wall(g, -20, 10, 20, 10, -5, 10);
  roof(g, -3, -3, 3, 3, -1);
  tree(g);
  g->contours[1].selected = 1;
  PointElement* e = points("P", {0, 0, 0, 1, 0, 0, 2, 0, 0});
  Calcul* c = bqCreateCalcul(sa(), g, e, false);
  for (int stopAt : {1, 0}) {
    StopAfter::arm(stopAt);
    e->stopTest(StopAfter::test);
    c->Execute(true);
    EXPECT_EQ(c->state, stopAt ? calculPartial : calculComplete);
    EXPECT_EQ(g->contours[0].selected, 0);
    EXPECT_EQ(g->contours[1].selected, 1);
    EXPECT_EQ(g->contours[2].selected, 0);
  }
}

TEST_F(SolarAccessTest, NoSelectedOrUsableDayRefusesToStart) {
  Groupe* g = siteScene("/scenes/none.urb", 45);
  SolarAccess* s = sa();
  s->groupe = g;
  EXPECT_FALSE(s->initCalcul());
  ASSERT_EQ(guard.bq.messages.size(), 1u);
  EXPECT_EQ(guard.bq.messages[0], (bq_test::RecordedMessage{"warning", getLS("lsk_eras_1", true)}));
}

TEST_F(SolarAccessTest, ASquareLargerThanTheViewGivesAPointWithoutValue) {
  Groupe* g = siteScene("/scenes/small.urb", 45);
  selectDays({kJune15});
  SolarAccess* s = sa();
  s->groupe = g;
  ASSERT_TRUE(s->initCalcul());
  // A view that holds the 200-pixel squares but not the 300-pixel direct one.
  ASSERT_EQ(glInitCalcul(250, 250), 1);
  computeAt(s, g, {0, 0, 0}, kUp);
  EXPECT_TRUE(eras_point_failed);
  FILE* f = tmpfile();
  s->writePointResult(f);
  rewind(f);
  EXPECT_EQ(s->readPointResult(f), kElementNoValue);
  fclose(f);
  ASSERT_FALSE(guard.bq.messages.empty());
  EXPECT_EQ(guard.bq.messages[0].kind, "error");
  s->endCalcul();
  ASSERT_EQ(glInitCalcul(W, H), 1);
}

// Foliage lets through what its month's vegetation value does not hold:
// a vegetal canopy over the point keeps 1 - v of the beam and of the sky.
TEST_F(SolarAccessTest, AVegetalCanopyFiltersByItsMonthsFoliage) {
  Groupe* open = siteScene("/scenes/open.urb", 45);
  selectDays({kJune15, kMarch21});
  SolarAccess* s = sa();
  s->groupe = open;
  ASSERT_TRUE(s->initCalcul());
  computeAt(s, open, {0, 0, 0}, kUp);
  float dir0[2], dif0[2];
  for (int d = 0; d < 2; d++) {
    dir0[d] = sum24(usedJours[d].direct);
    dif0[d] = sum24(usedJours[d].diffus);
  }
  s->endCalcul();

  const float june = 0.8f, march = 0.3f;
  data_mois[5].valeurs[kMoisVegetation] = june;
  data_mois[2].valeurs[kMoisVegetation] = march;
  Groupe* g = siteScene("/scenes/tree.urb", 45);
  const int f = roof(g, -10000, -10000, 10000, 10000, 5);
  g->contours[f].props.vegetal = 1;
  g->contours[f].props.opacity = 0.5f;  // the month's value, not this, counts
  s->groupe = g;
  ASSERT_TRUE(s->initCalcul());
  EXPECT_TRUE(have_vegetal);
  computeAt(s, g, {0, 0, 0}, kUp);
  const float kept[2] = {1 - june, 1 - march};
  for (int d = 0; d < 2; d++) {
    SCOPED_TRACE(d);
    EXPECT_NEAR(sum24(usedJours[d].direct) / dir0[d], kept[d], 0.01f);
    EXPECT_NEAR(sum24(usedJours[d].diffus) / dif0[d], kept[d], 0.02f);
  }
  s->endCalcul();
}

// More faces than the cache first holds: it grows, and the entries made
// before the growth still give their faces' energies. Small faces on a
// circle round the point, far enough apart to hardly shade each other, give
// together the sum of what each gives alone.
TEST_F(SolarAccessTest, TheReflectionCacheGrowsWithoutLosingEntries) {
  selectDays({kJune15});
  bqSetOption(kErasReflected, 1);
  SolarAccess* s = sa();
  const int count = 26;
  auto ring = [&](Groupe* g, int only) {
    for (int i = 0; i < count; i++) {
      if (only >= 0 && i != only) continue;
      const double a = 2 * kPi * i / count, b = a + 2 * kPi / count * 0.3;
      const float r = 10;
      const int f = face(g, {static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)), -1,
                             static_cast<float>(r * std::cos(b)), static_cast<float>(r * std::sin(b)), -1,
                             static_cast<float>(r * std::cos(b)), static_cast<float>(r * std::sin(b)), 3,
                             static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)), 3});
      g->contours[f].props.albedo = 0.5f;
    }
    tree(g);
  };
  const float up[3] = {0, 0, 1};
  double alone = 0;
  for (int i = 0; i < count; i++) {
    Groupe* g = siteScene("/scenes/one.urb", 45);
    ring(g, i);
    s->groupe = g;
    ASSERT_TRUE(s->initCalcul());
    computeAt(s, g, {0, 0, 0}, up);
    alone += sum24(usedJours[0].reflechi);
    s->endCalcul();
  }
  Groupe* g = siteScene("/scenes/ring.urb", 45);
  ring(g, -1);
  s->groupe = g;
  ASSERT_TRUE(s->initCalcul());
  EXPECT_EQ(max_nb_ref, 20);
  computeAt(s, g, {0, 0, 0}, up);
  ASSERT_FALSE(eras_point_failed);
  EXPECT_EQ(nb_faces_ref, count);
  EXPECT_EQ(max_nb_ref, 40);
  EXPECT_GT(alone, 0);
  EXPECT_NEAR(sum24(usedJours[0].reflechi), alone, 0.05 * alone);
  // A second point reuses the entries: none is added.
  computeAt(s, g, {0.5f, 0, 0}, up);
  EXPECT_EQ(nb_faces_ref, count);
  s->endCalcul();
  EXPECT_EQ(nb_faces_ref, 0);
  EXPECT_EQ(faces_ref, nullptr);
}

#if !defined(__SANITIZE_ADDRESS__)
// The cache cannot grow (the address space is held just above what the
// computation uses): the failure is told once, and every point that needs a
// new entry is written without value rather than without that face. It runs
// in a process of its own, whose heap holds no free room left by other tests;
// the process says "cache: ok" and exits with 0, or says why not.
class CacheLimitTest : public SolarAccessTest {
 protected:
  void growUnderALimit() {
    auto fail = [](const char* why) {
      fprintf(stderr, "cache: %s\n", why);
      fflush(stderr);
      _exit(1);
    };
    // Large blocks mapped on their own, so that growing one needs new
    // address space.
    if (mallopt(M_MMAP_THRESHOLD, 1 << 20) != 1) fail("mallopt");
    bqSetOption(kErasTimeStep, 0.25f);
    bqSetOption(kErasReflected, 1);
    // Many used days make each entry large: 2000 x 48 floats.
    selectDays(std::vector<int>(2000, kJune15));
    SolarAccess* s = sa();
    Groupe* g = siteScene("/scenes/grow.urb", 45);
    const int count = 26;
    for (int i = 0; i < count; i++) {
      const double a = 2 * kPi * i / count, b = a + 2 * kPi / count * 0.3;
      const float r = 10;
      face(g, {static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)), -1,
               static_cast<float>(r * std::cos(b)), static_cast<float>(r * std::sin(b)), -1,
               static_cast<float>(r * std::cos(b)), static_cast<float>(r * std::sin(b)), 3,
               static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)), 3});
    }
    tree(g);
    s->groupe = g;
    if (!s->initCalcul() || usedJours_nb != 2000 || max_nb_ref != 20) fail("start");
    long pages = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f || fscanf(f, "%ld", &pages) != 1) fail("statm");
    fclose(f);
    rlimit old, tight;
    if (getrlimit(RLIMIT_AS, &old) != 0) fail("getrlimit");
    tight = old;
    tight.rlim_cur = static_cast<rlim_t>(pages) * 4096 + (6 << 20);  // growing needs 7.7 MB more
    if (setrlimit(RLIMIT_AS, &tight) != 0) fail("setrlimit");
    const float up[3] = {0, 0, 1};
    computeAt(s, g, {0, 0, 0}, up);
    const bool first = eras_point_failed;
    const int entries = nb_faces_ref, capacity = max_nb_ref;
    computeAt(s, g, {0.5f, 0, 0}, up);
    const bool second = eras_point_failed;
    setrlimit(RLIMIT_AS, &old);
    if (!first || !second) fail("a point computed without a face that reflects");
    if (entries != 20 || capacity != 20) fail("the entries made before the failure are lost");
    if (guard.bq.messages.size() != 1 ||
        !(guard.bq.messages[0] == bq_test::RecordedMessage{"error", getLS("lsk_eras_3", true)}))
      fail("not told exactly once");
    FILE* rec = tmpfile();
    s->writePointResult(rec);
    rewind(rec);
    if (s->readPointResult(rec) != kElementNoValue) fail("a record with a value");
    fclose(rec);
    s->endCalcul();
    if (faces_ref != nullptr) fail("cache kept");
    fprintf(stderr, "cache: ok\n");
    fflush(stderr);
    _exit(0);
  }
};

TEST_F(CacheLimitTest, ACacheThatCannotGrowGivesPointsWithoutValue) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(growUnderALimit(), testing::ExitedWithCode(0), "cache: ok");
}
#endif

// The clear-site table: nine orientations of a surface with nothing around
// it, each row the clear-site values of that orientation.
TEST_F(SolarAccessTest, TheClearSiteTableListsNineOrientations) {
  selectDays({kJune15});
  bqSetOption(kErasHoursDetail, 0);
  bqSetOption(kResExportHeader, 0);
  bqSetOption(kResExportFormatTime, 0);
  bqSetOption(kResExportClearSiteOrients, "");
  SolarAccess* s = sa();
  Groupe* g = siteScene("/scenes/cs.urb", 45);
  s->groupe = g;
  FILE* f = tmpfile();
  s->exportClearSiteValues(f);
  fflush(f);
  rewind(f);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  EXPECT_EQ(text.find("\n# Clear site values :\n# Orientation\tDirect [wh/m2]\tDiffused [wh/m2]\tSunshine duration "
                      "[h]\tStart sunshine [clock time]\tEnd sunshine [clock time]"),
            0u)
      << text;
  const struct {
    const char* name;
    float d[3];
  } rows[] = {{"Horizontal Surface", {0, 0, 1}}, {"North", {0, 1, 0}}, {"South", {0, -1, 0}},
              {"North-West", {-0.70710678f, 0.70710678f, 0}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const size_t at = text.find(std::string("\n") + r.name + "\t");
    ASSERT_NE(at, std::string::npos) << text;
    int direct = 0, diffuse = 0;
    float sunshine = 0;
    ASSERT_EQ(sscanf(text.c_str() + at + strlen(r.name) + 1, "\t%i\t%i\t%f", &direct, &diffuse, &sunshine), 3);
    // The day's clear-sky energies for that normal, summed step by step.
    ASSERT_TRUE(s->initCalcul());
    erasCalculerENvects(r.d, true);
    EXPECT_EQ(direct, static_cast<int>(sum24(usedJours[0].direct) + 0.5f));
    EXPECT_EQ(diffuse, static_cast<int>(sum24(usedJours[0].diffus) + 0.5f));
    EXPECT_NEAR(sunshine, sum24(usedJours[0].soleil), 0.005f);
    s->endCalcul();
  }
  EXPECT_EQ(s->orientation, Zenith) << "the analysis' orientation is given back";
}

TEST_F(SolarAccessTest, ClearSiteValuesByOrientationAreComputedAboveTheScene) {
  selectDays({kJune15});
  bqSetOption(kErasHoursDetail, 0);
  bqSetOption(kResExportHeader, 1);
  Groupe* g = siteScene("/scenes/cs2.urb", 45);
  wall(g, -20, -5, 20, -5, 0, 30);  // would hide the south below its top
  tree(g);
  const std::string path = temp.path() + "/clear.txt";
  EXPECT_EQ(bqErasClearSiteValuesByOrientation(g, path.c_str()), 1);
  const std::string text = bq_test::readFile(path);
  for (const char* name : {"Horizontal", "North", "North-East", "East", "South-East", "South", "South-West", "West",
                           "North-West"})
    EXPECT_NE(text.find(std::string("\t") + name + "\t"), std::string::npos) << name << "\n" << text;
  // The points stand 10 above the scene's top: nothing hides their sun, so
  // each row's direct energy and sunshine are the clear-site table's.
  const struct {
    const char* element;
    const char* table;
  } rows[] = {{"Horizontal", "Horizontal Surface"}, {"South", "South"}, {"North-West", "North-West"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.element);
    const size_t at = text.find(std::string("\t") + r.element + "\t\n0.00\t0.00\t40.00\t");
    ASSERT_NE(at, std::string::npos) << text;
    int direct = 0, diffuse = 0, clearDirect = 0, clearDiffuse = 0;
    float sunshine = 0, clearSunshine = 0;
    ASSERT_EQ(sscanf(text.c_str() + at + strlen(r.element) + 2, "\n0.00\t0.00\t40.00\t%i\t%i\t%f", &direct,
                     &diffuse, &sunshine),
              3);
    const size_t t = text.find(std::string("\n") + r.table + "\t");
    ASSERT_NE(t, std::string::npos);
    ASSERT_EQ(sscanf(text.c_str() + t + strlen(r.table) + 1, "\t%i\t%i\t%f", &clearDirect, &clearDiffuse,
                     &clearSunshine),
              3);
    EXPECT_EQ(direct, clearDirect);
    EXPECT_FLOAT_EQ(sunshine, clearSunshine);
    EXPECT_LT(diffuse, clearDiffuse) << "the drawn horizon ring takes a little of the sky";
  }
  EXPECT_TRUE(guard.bq.messages.empty());
}

}  // namespace

namespace {

// What a point's record holds, per used day: direct, sunshine, sunshine
// intervals and diffuse hours, and whether it failed.
std::vector<float> recordOf() {
  std::vector<float> r = {eras_point_failed ? 1.0f : 0.0f};
  for (int d = 0; d < usedJours_nb && !eras_point_failed; d++) {
    const jourSolaire& day = usedJours[d];
    for (const float* block : {day.direct, day.soleil, day.intervalles, day.diffus}) r.insert(r.end(), block, block + 24);
  }
  return r;
}

}  // namespace

TEST_F(SolarAccessTest, PointsComputedTogetherGetTheirOwnValues) {
  // Points about a canyon and a tower, facing up and east, under the
  // isotropic and the CIE sky: computed in a batch (masks made, filled and
  // weighed on the pool's threads, not drawn), each gets exactly the record
  // it gets alone (its masks drawn and read back); a missing point fails and
  // moves none of the others.
  selectDays({kJune15, kMarch21});
  bqSetOption(kErasSunshineTimeIntervals, 1);
  Groupe* g = siteScene("/scenes/batch.urb", 45);
  wall(g, -2000, -12, 2000, -12, -0.01f, 15);
  wall(g, -2000, 12, 2000, 12, -0.01f, 25);
  wall(g, 20, -12, 20, 12, -0.01f, 40);
  SolarAccess* s = sa();
  s->groupe = g;
  std::vector<std::vector<float>> points;
  for (int i = 0; i < 13; i++) points.push_back({-30.0f + 4.1f * i, -10.0f + 1.6f * i, 0.3f * (i % 3)});
  const float east[3] = {1, 0, 0};
  for (int iso : {1, 0})
    for (const float* normal : {kUp, east}) {
      SCOPED_TRACE(testing::Message() << (iso ? "isotropic" : "CIE") << (normal == kUp ? ", up" : ", east"));
      bqSetOption(kIsotropicSky, iso);
      ASSERT_TRUE(s->initCalcul());
      ASSERT_EQ(s->pointsAtOnce(), kSolarPointsAtOnce);
      std::vector<std::vector<float>> alone;
      for (auto& p : points) {
        computeAt(s, g, p, normal);
        alone.push_back(recordOf());
      }
      for (int shift : {0, 1}) {
        std::vector<float*> batch;
        for (int i = shift; i < (int)points.size() && (int)batch.size() < kSolarPointsAtOnce; i++)
          batch.push_back(i == 5 ? nullptr : points[i].data());
        s->computePoints(batch.data(), (int)batch.size());
        for (int k = 0; k < (int)batch.size(); k++) {
          s->takeResult(k);
          if (!batch[k]) {
            EXPECT_TRUE(eras_point_failed) << "the missing point";
            continue;
          }
          EXPECT_EQ(recordOf(), alone[k + shift]) << "point " << k + shift << " in square " << k;
        }
      }
      s->endCalcul();
    }
}

TEST_F(SolarAccessTest, DirectionsInOneRoundGetEachDirectionsOwnValues) {
  // A batch's points facing up, east, north and down at once (their masks
  // all made in one round; the sun never reaches a surface facing down, and
  // its direct mask is not made): each direction is started once, before
  // its points, the points taken in their order, and each gets exactly the
  // record it gets alone facing that way, with sunshine intervals and
  // without; a missing point fails. A lone point is not computed in
  // batches: nothing is taken.
  selectDays({kJune15, kMarch21});
  Groupe* g = siteScene("/scenes/directions.urb", 45);
  wall(g, -2000, -12, 2000, -12, -0.01f, 15);
  wall(g, 20, -12, 20, 12, -0.01f, 40);
  SolarAccess* s = sa();
  s->groupe = g;
  s->orientation = normalKept;
  std::vector<std::vector<float>> points;
  for (int i = 0; i < 5; i++) points.push_back({-30.0f + 9.1f * i, -10.0f + 3.6f * i, 0.3f * (i % 3)});
  const float east[3] = {1, 0, 0}, north[3] = {0, 1, 0}, down[3] = {0, 0, -1};
  const float* normals[] = {kUp, east, north, down};
  for (int intervals : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "sunshine intervals " << intervals);
    bqSetOption(kErasSunshineTimeIntervals, intervals);
    s->orientation = normalKept;
    ASSERT_TRUE(s->initCalcul());
    std::vector<std::vector<std::vector<float>>> alone(4);
    for (int dir = 0; dir < 4; dir++)
      for (auto& p : points) {
        computeAt(s, g, p, normals[dir]);
        alone[dir].push_back(recordOf());
      }
    // A direction mixed up with another would show.
    EXPECT_NE(alone[0][0], alone[1][0]);
    EXPECT_NE(alone[1][0], alone[2][0]);
    EXPECT_NE(alone[2][0], alone[3][0]);
    std::vector<float*> batch;
    for (int i = 0; i < (int)points.size(); i++) batch.push_back(i == 2 ? nullptr : points[i].data());
    std::vector<int> order;  // 100 + d for a direction started, 10 d + k for a point taken
    int started = -1;
    const bool done = s->computeDirections(
        batch.data(), (int)batch.size(), normals, 4,
        [&](int d) {
          order.push_back(100 + d);
          started = d;
          std::copy(normals[d], normals[d] + 3, normalKept);
          s->orientation = normalKept;
          s->onChangeOrientation();
        },
        [&](int d, int k) {
          order.push_back(10 * d + k);
          SCOPED_TRACE(testing::Message() << "direction " << d << ", point " << k);
          EXPECT_EQ(started, d);
          s->takeResult(k);
          if (!batch[k])
            EXPECT_TRUE(eras_point_failed) << "the missing point";
          else
            EXPECT_EQ(recordOf(), alone[d][k]);
        });
    EXPECT_TRUE(done);
    std::vector<int> expected;
    for (int d = 0; d < 4; d++) {
      expected.push_back(100 + d);
      for (int k = 0; k < 5; k++) expected.push_back(10 * d + k);
    }
    EXPECT_EQ(order, expected);
    order.clear();
    EXPECT_FALSE(s->computeDirections(batch.data(), 1, normals, 4, [&](int d) { order.push_back(100 + d); },
                                      [&](int d, int k) { order.push_back(10 * d + k); }));
    EXPECT_TRUE(order.empty()) << "a lone point";
    s->endCalcul();
  }
}

TEST_F(SolarAccessTest, EachComputationFindsAfreshWhatItsBatchesShare) {
  // Facing north at latitude 45 the sun never reaches the points in
  // December, and reaches them on June mornings and evenings, part of them
  // hidden by a tall wall to the east. Batches share the horizon line, the
  // sun's pixels and whether the sun reaches their normal within a
  // computation: a computation of December then one of December and June
  // (started without ending the first) each get exactly the records of the
  // points alone, and so does a batch after another in the same
  // computation.
  const int kDecember15 = 349;
  Groupe* g = siteScene("/scenes/north.urb", 45);
  wall(g, 20, -12, 20, 40, -0.01f, 40);
  SolarAccess* s = sa();
  s->groupe = g;
  const float north[3] = {0, 1, 0};
  std::vector<std::vector<float>> points;
  for (int i = 0; i < 6; i++) points.push_back({-10.0f + 5.3f * i, -5.0f + 1.1f * i, 0.2f * (i % 2)});
  double junePoints = 0;
  for (int day : {kDecember15, kJune15}) {
    SCOPED_TRACE(testing::Message() << "adding day " << day);
    selectDays({day});
    std::copy(north, north + 3, normalKept);
    s->orientation = normalKept;
    ASSERT_TRUE(s->initCalcul());
    std::vector<std::vector<float>> alone;
    for (auto& p : points) {
      computeAt(s, g, p, north);
      alone.push_back(recordOf());
      if (day == kJune15)
        for (int d = 0; d < usedJours_nb; d++) junePoints += sum24(usedJours[d].direct);
    }
    for (int first : {0, 3}) {
      std::vector<float*> batch;
      for (int i = first; i < first + 3; i++) batch.push_back(points[i].data());
      s->computePoints(batch.data(), (int)batch.size());
      for (int k = 0; k < 3; k++) {
        s->takeResult(k);
        EXPECT_EQ(recordOf(), alone[first + k]) << "point " << first + k;
      }
    }
  }
  EXPECT_GT(junePoints, 0) << "the June sun reaches the north faces";
  EXPECT_EQ(usedJours_nb, 2);
  s->endCalcul();
}

TEST_F(SolarAccessTest, StreetsOfACityComputedTogetherGetTheRecordsOfPointsDrawnAlone) {
  // Blocks of walls and roofs on a grid, taller towers behind them, points
  // along the streets facing up, east and south-west: a batch covers each
  // mask as its faces are filled, nearest first, and leaves out the far
  // faces that could only fall on pixels covered already (or on none the
  // direct mask reads); each point still gets exactly the record GL gives
  // it alone, drawing and reading back its masks.
  selectDays({kJune15, kMarch21});
  bqSetOption(kErasSunshineTimeIntervals, 1);
  Groupe* g = siteScene("/scenes/city.urb", 45);
  for (int i = -4; i <= 4; i++)
    for (int j = -4; j <= 4; j++) {
      const float x0 = 30.0f * i + 6, y0 = 30.0f * j + 6, x1 = x0 + 18, y1 = y0 + 18;
      const float top = 8.0f + 5.0f * ((i * 7 + j * 3 + 20) % 5) + (std::abs(i) + std::abs(j) > 5 ? 40.0f : 0.0f);
      wall(g, x0, y0, x1, y0, -0.01f, top);
      wall(g, x1, y0, x1, y1, -0.01f, top);
      wall(g, x1, y1, x0, y1, -0.01f, top);
      wall(g, x0, y1, x0, y0, -0.01f, top);
      roof(g, x0, y0, x1, y1, top);
    }
  SolarAccess* s = sa();
  s->groupe = g;
  std::vector<std::vector<float>> points;
  for (int i = 0; i < 12; i++) points.push_back({-58.0f + 10.3f * i, 3.0f + 0.7f * (i % 4), 0.5f + 0.4f * (i % 3)});
  const float east[3] = {1, 0, 0}, southWest[3] = {-0.6f, -0.6f, 0.52915f};
  for (int iso : {1, 0})
    for (const float* normal : {kUp, east, southWest}) {
      SCOPED_TRACE(testing::Message() << (iso ? "isotropic" : "CIE") << ", normal " << normal[0] << " " << normal[1]);
      bqSetOption(kIsotropicSky, iso);
      std::copy(normal, normal + 3, normalKept);
      s->orientation = normalKept;
      ASSERT_TRUE(s->initCalcul());
      ASSERT_EQ(s->pointsAtOnce(), kSolarPointsAtOnce);
      std::vector<std::vector<float>> alone;
      double direct = 0;
      for (auto& p : points) {
        computeAt(s, g, p, normal);
        alone.push_back(recordOf());
        for (int d = 0; d < usedJours_nb; d++) direct += sum24(usedJours[d].direct);
      }
      EXPECT_GT(direct, 0) << "the sun reaches some points";
      // The sun positions held past the used days' steps are set by nothing:
      // a batch must read none of them (the sanitizer build stops on the
      // cast of a NaN).
      int used = 0;
      for (int d = 0; d < usedJours_nb; d++) used += erasDayStepCount(&usedJours[d], PAS_H);
      ASSERT_LT(2 * used, xyHeuresJours_taille);
      std::fill(xyHeuresJours + 2 * used, xyHeuresJours + xyHeuresJours_taille, NAN);
      std::vector<float*> batch;
      for (auto& p : points) batch.push_back(p.data());
      s->computePoints(batch.data(), (int)batch.size());
      for (int k = 0; k < (int)batch.size(); k++) {
        s->takeResult(k);
        EXPECT_EQ(recordOf(), alone[k]) << "point " << k;
      }
      s->endCalcul();
    }
}

TEST_F(SolarAccessTest, ReflectionVegetalOrTranslucentFacesComputeOnePointAtATime) {
  selectDays({kJune15});
  Groupe* g = siteScene("/scenes/one.urb", 45);
  wall(g, -2000, -12, 2000, -12, -0.01f, 15);
  SolarAccess* s = sa();
  s->groupe = g;
  s->orientation = normalKept;
  ASSERT_TRUE(s->initCalcul());
  EXPECT_GT(s->pointsAtOnce(), 1) << "opaque faces alone";
  s->endCalcul();
  bqSetOption(kErasReflected, 1);
  ASSERT_TRUE(s->initCalcul());
  EXPECT_EQ(s->pointsAtOnce(), 1) << "with reflection";
  s->endCalcul();
  bqSetOption(kErasReflected, 0);
  g->contours[0].props.opacity = 0.5f;
  ASSERT_TRUE(s->initCalcul());
  EXPECT_EQ(s->pointsAtOnce(), 1) << "with a translucent face";
  s->endCalcul();
  g->contours[0].props.opacity = 1.0f;
  g->contours[0].props.vegetal = 1;
  ASSERT_TRUE(s->initCalcul());
  EXPECT_EQ(s->pointsAtOnce(), 1) << "with a vegetal face";
  s->endCalcul();
}
