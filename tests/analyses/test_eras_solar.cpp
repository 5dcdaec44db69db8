// The solar model: day numbers, sun positions, days, energies, the sun-path
// chart and the clock-time texts, checked on known days and latitudes and
// against an independent solar-position reference.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/eras_solar.h"
#include "analyses/meteo.h"
#include "analyses/solar_day.h"
#include "analyses/solar_paths.h"
#include "core/bq.h"
#include "core/locale.h"
#include "core/options.h"
#include "tests/support/test_env.h"

namespace {

const double kPi = 3.14159265358979323846;
const double kDeg = kPi / 180.0;

// Records the messages the solar model sends to the user.
class RecordingBq : public BQ {
 public:
  std::vector<std::string> errors;
  void error(const char* format, ...) override {
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    errors.push_back(text);
  }
};

class Solar : public ::testing::Test {
 protected:
  void SetUp() override {
    optionsInit();
    localLoadStrings((bq_test::appTree() + "Annexes/locale/ls_EN.txt").c_str());
    saved_ = Bq;
    Bq = &bq_;
    calProps = _site_props{51.0f, 0, 0, 0, 0, 0, 0, 0};
  }
  void TearDown() override {
    erasClean();
    localCleanStrings();
    Bq = saved_;
  }
  // A day of the given date computed at a latitude, with per-step arrays for
  // the step.
  jourSolaire* day(int month, int dayOfMonth, float latitude, float step = 0.05f) {
    bqSetOption(kErasTimeStep, step);
    if (erasInit(1) != 1) return nullptr;
    jourSolaire* d = &usedJours[0];
    d->mois = (short)month;
    d->jour = (short)dayOfMonth;
    erasCalculerJourSolaire(d, latitude);
    usedJours_nb = 1;
    calProps.latitude = latitude;
    return d;
  }
  RecordingBq bq_;
  BQ* saved_ = nullptr;
};

// ---- Independent reference: the Spencer (1971) Fourier series for the
// declination and the equation of time, as the NOAA solar calculator uses
// them, and the sun's direction from spherical astronomy.

double refDeclination(int n) {
  const double g = 2 * kPi * (n - 1) / 365.0;
  return 0.006918 - 0.399912 * cos(g) + 0.070257 * sin(g) - 0.006758 * cos(2 * g) +
         0.000907 * sin(2 * g) - 0.002697 * cos(3 * g) + 0.00148 * sin(3 * g);
}

double refEquationOfTime(int n) {
  const double g = 2 * kPi * (n - 1) / 365.0;
  return 229.18 * (0.000075 + 0.001868 * cos(g) - 0.032077 * sin(g) - 0.014615 * cos(2 * g) -
                   0.040849 * sin(2 * g));
}

// Unit vector (east, north, up) towards the sun at solar hour t.
void refSunVector(int n, double t, double latitudeDeg, double* v) {
  const double d = refDeclination(n);
  const double phi = latitudeDeg * kDeg;
  const double hour = (t - 12) * 15 * kDeg;
  v[0] = -cos(d) * sin(hour);
  v[1] = cos(phi) * sin(d) - sin(phi) * cos(d) * cos(hour);
  v[2] = sin(phi) * sin(d) + cos(phi) * cos(d) * cos(hour);
}

// Geometric sunrise (sun's centre on the horizon), solar hours; -1 when the day
// has no sunrise.
double refSunrise(int n, double latitudeDeg) {
  const double c = -tan(latitudeDeg * kDeg) * tan(refDeclination(n));
  if (fabs(c) >= 1) return -1;
  return 12 - acos(c) / kDeg / 15;
}

double angleBetween(const float* a, const double* b) {
  double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  if (dot > 1) dot = 1;
  if (dot < -1) dot = -1;
  return acos(dot) / kDeg;
}

// ---- Day numbers and names

TEST_F(Solar, DayNumbersToDates) {
  struct Case {
    int n, month, day;
  } cases[] = {{1, 1, 1},   {31, 1, 31},  {32, 2, 1},   {59, 2, 28},  {60, 3, 1},
               {166, 6, 15}, {172, 6, 21}, {334, 11, 30}, {335, 12, 1}, {365, 12, 31}};
  for (const Case& c : cases) {
    int month = -7, day = -7;
    EXPECT_EQ(bqErasNumToMoisJour(c.n, &month, &day), 1) << c.n;
    EXPECT_EQ(month, c.month) << c.n;
    EXPECT_EQ(day, c.day) << c.n;
    EXPECT_EQ(bqErasMoisJourToNum(c.month, c.day), c.n) << c.n;
  }
  // Every day of the year goes there and back.
  for (int n = 1; n <= 365; n++) {
    int month = 0, day = 0;
    bqErasNumToMoisJour(n, &month, &day);
    ASSERT_EQ(bqErasMoisJourToNum(month, day), n);
  }
}

TEST_F(Solar, DaysOutsideTheYearAreRefused) {
  for (int n : {0, -3, 366, 400, 32767}) {
    int month = -7, day = -7;
    EXPECT_EQ(bqErasNumToMoisJour(n, &month, &day), 0) << n;
    EXPECT_EQ(month, -7) << n;
    EXPECT_EQ(day, -7) << n;
  }
  struct Date {
    int month, day;
  } invalid[] = {{0, 5}, {13, 1}, {-1, 1}, {1, 0}, {1, 32}, {2, 29}, {4, 31}, {12, 32}};
  for (const Date& d : invalid) EXPECT_EQ(bqErasMoisJourToNum(d.month, d.day), 0) << d.month << ":" << d.day;

  // A record of an impossible date is computed as no day.
  jourSolaire record;
  memset(&record, 0, sizeof(record));
  record.mois = 2;
  record.jour = 30;
  record.arcOk = 1;
  EXPECT_EQ(erasCalculerJourSolaire(&record, 45), 0);
  EXPECT_EQ(record.arcOk, 0);
  float dir[3] = {0, 0, 0};
  EXPECT_EQ(bqErasDirectionSoleil(366, 12, &calProps, dir), 0);
  EXPECT_EQ(dir[2], -100);
  EXPECT_EQ(bqErasDirectionSoleil(0, 12, &calProps, dir), 0);
}

TEST_F(Solar, DayNames) {
  EXPECT_STREQ(bqErasNomJour(166), "Jun 15");
  EXPECT_STREQ(bqErasNomJour(1), "Jan 1");
  EXPECT_STREQ(bqErasNomJour(365), "Dec 31");
  // Outside the year the previous name stays.
  EXPECT_STREQ(bqErasNomJour(366), "Dec 31");
  EXPECT_STREQ(bqErasNomJour(0), "Dec 31");
}

// ---- Astronomy of a day

TEST_F(Solar, DeclinationAtSolsticesAndEquinoxes) {
  struct Case {
    int n;
    double degrees, tolerance;
  } cases[] = {{172, 23.44, 0.1}, {355, -23.44, 0.1}, {80, 0.0, 0.5}, {266, 0.0, 0.5}};
  for (const Case& c : cases)
    EXPECT_NEAR(declinaison_jour((short)c.n) / kDeg, c.degrees, c.tolerance) << c.n;
}

TEST_F(Solar, EquationOfTimeInFebruaryAndNovember) {
  // Almanac values: about -14.2 min on February 11, +16.4 min on November 3.
  EXPECT_NEAR(equation_du_temps(bqErasMoisJourToNum(2, 11)), -14.2, 0.7);
  EXPECT_NEAR(equation_du_temps(bqErasMoisJourToNum(11, 3)), 16.4, 0.7);
  // Over the year it stays within a minute of the reference series.
  double worst = 0;
  for (int n = 1; n <= 365; n++)
    worst = std::max(worst, fabs(equation_du_temps(n) - refEquationOfTime(n)));
  EXPECT_LT(worst, 1.0);
}

TEST_F(Solar, ExtraterrestrialIrradianceFollowsTheEarthsOrbit) {
  // 1353 W/m2 varied by the eccentricity: highest early January, lowest early July.
  for (int n = 1; n <= 365; n += 7) {
    const double expected = 1353 * (1 + 0.033 * cos(2 * kPi * n / 365.0));
    EXPECT_NEAR(eclairement_extraterrestre(n), expected, 3.0) << n;
  }
}

TEST_F(Solar, DayLengthAndSunriseAtLatitude45OnJune21) {
  jourSolaire* d = day(6, 21, 45);
  ASSERT_NE(d, nullptr);
  // 2 acos(-tan 45 tan 23.44) / 15 = 15.43 h.
  EXPECT_NEAR(d->duree, 15.43, 0.05);
  EXPECT_NEAR(d->lever, 4.29, 0.03);
  EXPECT_NEAR(d->coucher, 19.71, 0.03);
  EXPECT_NEAR(d->lever + d->coucher, 24.0, 1e-4);
  EXPECT_EQ(d->arcOk, 1);
  // At sunrise the sun stands on the horizon.
  EXPECT_NEAR(hauteur_solaire(d->declinaison, d->lever, 45), 0.0, 0.05);
}

TEST_F(Solar, PolarDayAndNightAtLatitude70) {
  struct Case {
    int month, day;
    float latitude;
    float sunrise, sunset, length;
    int arc;
  } cases[] = {
      {6, 21, 70, 0, 24, 24, 1},    // midnight sun
      {12, 21, 70, 12, 12, 0, 0},   // polar night
      {6, 21, -70, 12, 12, 0, 0},   // southern winter
      {12, 21, -70, 0, 24, 24, 1},  // southern summer
  };
  for (const Case& c : cases) {
    jourSolaire* d = day(c.month, c.day, c.latitude);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->lever, c.sunrise) << c.month << " " << c.latitude;
    EXPECT_EQ(d->coucher, c.sunset) << c.month << " " << c.latitude;
    EXPECT_EQ(d->duree, c.length) << c.month << " " << c.latitude;
    EXPECT_EQ(d->arcOk, c.arc) << c.month << " " << c.latitude;
    if (c.length == 0) {
      EXPECT_EQ(erasDayStepCount(d, PAS_H), 0);
    }
  }
}

TEST_F(Solar, AzimuthAtSolarNoonInBothHemispheresAndTheTropics) {
  const float south = -1.5707963f, north = 1.5707963f;
  struct Case {
    int month, day;
    float latitude;
    float azimuth;
  } cases[] = {
      {6, 21, 45, south},    // north of the tropic
      {12, 21, 45, south},
      {6, 21, -33, north},   // southern hemisphere
      {12, 21, -45, north},
      {6, 21, 10, north},    // tropics: the sun passes north of the zenith
      {12, 21, 10, south},
      {12, 21, -10, south},  // southern tropics in their summer
      {6, 21, -10, north},
      {6, 21, 0, north},     // equator
      {12, 21, 0, south},
  };
  for (const Case& c : cases) {
    const float d = declinaison_jour((short)bqErasMoisJourToNum(c.month, c.day));
    float h = 0, a = 0;
    hauteur_azimut_solaire(d, 12.0f, c.latitude, &h, &a);
    EXPECT_NEAR(a, c.azimuth, 1e-4) << c.month << " " << c.latitude;
    // The sun's direction at noon lies in the meridian, on that side.
    float dir[3];
    _site_props site{c.latitude, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(bqErasDirectionSoleil(bqErasMoisJourToNum(c.month, c.day), 12.0f, &site, dir), 1);
    EXPECT_NEAR(dir[0], 0, 1e-4);
    // South (0, -cos h, sin h), north (0, cos h, sin h).
    EXPECT_NEAR(dir[1], (c.azimuth > 0 ? 1 : -1) * cosf(h), 1e-4) << c.month << " " << c.latitude;
    EXPECT_NEAR(dir[2], sinf(h), 1e-4);
  }
}

TEST_F(Solar, MorningSunIsEastAndAfternoonWest) {
  _site_props site{45, 0, 0, 0, 0, 0, 0, 0};
  float dir[3];
  ASSERT_EQ(bqErasDirectionSoleil(172, 8.0f, &site, dir), 1);
  EXPECT_GT(dir[0], 0.3f);
  ASSERT_EQ(bqErasDirectionSoleil(172, 16.0f, &site, dir), 1);
  EXPECT_LT(dir[0], -0.3f);
  // Before sunrise there is no direction.
  EXPECT_EQ(bqErasDirectionSoleil(172, 3.0f, &site, dir), 0);
  EXPECT_EQ(dir[2], -100);
  // Behind a 30 degree hindrance at sunrise, the morning sun at 7 h is hidden;
  // the afternoon uses the hindrance at sunset.
  site.hindranceSunrise = 30;
  EXPECT_EQ(bqErasDirectionSoleil(172, 7.0f, &site, dir), 0);
  EXPECT_EQ(bqErasDirectionSoleil(172, 17.0f, &site, dir), 1);
}

// The model's sun against the reference over a whole year of days and hours.
TEST_F(Solar, SunPositionsStayCloseToTheReferenceOverAYear) {
  const float latitudes[] = {-70, -45, -23.44f, -10, 0, 10, 23.44f, 35, 45, 51, 60, 70};
  double worstDegrees = 0;
  for (float lat : latitudes) {
    _site_props site{lat, 0, 0, 0, 0, 0, 0, 0};
    for (int n = 1; n <= 365; n++) {
      for (double t = 0.125; t < 24; t += 0.25) {
        double ref[3];
        refSunVector(n, t, lat, ref);
        float dir[3];
        // Compare where both put the sun clearly above the horizon.
        if (ref[2] < 0.02) continue;
        if (!bqErasDirectionSoleil(n, (float)t, &site, dir)) continue;
        worstDegrees = std::max(worstDegrees, angleBetween(dir, ref));
      }
    }
  }
  RecordProperty("worst_degrees", std::to_string(worstDegrees));
  printf("\n worst sun direction error over the year: %.3f degrees\n", worstDegrees);
  EXPECT_LT(worstDegrees, 0.5);
}

TEST_F(Solar, SunriseAndSunsetStayCloseToTheReference) {
  double worstMinutes = 0, worstClock = 0;
  for (float lat = -60; lat <= 60; lat += 5) {
    for (int month = 1; month <= 12; month++) {
      for (int dom = 1; dom <= data_mois[month - 1].nbJours; dom += 3) {
        jourSolaire* d = day(month, dom, lat);
        ASSERT_NE(d, nullptr);
        const int n = bqErasMoisJourToNum(month, dom);
        const double ref = refSunrise(n, lat);
        ASSERT_GE(ref, 0);
        worstMinutes = std::max(worstMinutes, fabs(d->lever - ref) * 60);
        worstMinutes = std::max(worstMinutes, fabs(d->coucher - (24 - ref)) * 60);
        // On the clock the equation of time adds its own difference.
        const double clock = d->lever * 60 - d->eqTemps;
        const double refClock = ref * 60 - refEquationOfTime(n);
        worstClock = std::max(worstClock, fabs(clock - refClock));
      }
    }
  }
  RecordProperty("worst_minutes", std::to_string(worstMinutes));
  printf("\n worst sunrise/sunset error up to latitude 60: %.2f minutes (solar time), %.2f minutes"
         " (clock time)\n", worstMinutes, worstClock);
  EXPECT_LT(worstMinutes, 3.0);
  EXPECT_LT(worstClock, 3.0);
}

// ---- Hindrance angles

TEST_F(Solar, HindranceDelaysSunriseAndAdvancesSunset) {
  jourSolaire* plain = day(6, 21, 45);
  ASSERT_NE(plain, nullptr);
  const float sunrise = plain->lever, sunset = plain->coucher, length = plain->duree;

  calProps.hindranceSunrise = 10;
  calProps.hindranceSunset = 20;
  jourSolaire* d = &usedJours[0];
  erasCalculerJourSolaire(d, 45);
  EXPECT_GT(d->lever, sunrise + 0.5f);
  EXPECT_LT(d->coucher, sunset - 0.5f);
  EXPECT_EQ(d->duree, length);  // the day length stays astronomical
  // The search stops at the first 0.01 h step where the sun clears the angle.
  EXPECT_GE(hauteur_solaire(d->declinaison, d->lever, 45), 10);
  EXPECT_LT(hauteur_solaire(d->declinaison, d->lever - 0.01f, 45), 10);
  EXPECT_GE(hauteur_solaire(d->declinaison, d->coucher, 45), 20);
  EXPECT_LT(hauteur_solaire(d->declinaison, d->coucher + 0.01f, 45), 20);
}

TEST_F(Solar, HindranceSearchAlwaysEnds) {
  // Noon height on June 21 at latitude 45 is 68.4 degrees.
  struct Case {
    int month;
    float latitude, sunriseAngle, sunsetAngle;
    float sunrise, sunset;  // < 0: not checked
  } cases[] = {
      {6, 45, 80, 80, 12, 12},       // never clears either hindrance
      {6, 45, 68.5f, 0, 12, -1},     // the morning is hidden, the afternoon not
      {6, 45, 0, 90, -1, 12},
      {12, 70, 5, 5, 12, 12},        // polar night
      {6, 70, 60, 60, 12, 12},       // polar day, sun never reaches 60 degrees
  };
  for (const Case& c : cases) {
    calProps.hindranceSunrise = c.sunriseAngle;
    calProps.hindranceSunset = c.sunsetAngle;
    jourSolaire* d = day(c.month, 21, c.latitude);
    ASSERT_NE(d, nullptr);
    if (c.sunrise >= 0) {
      EXPECT_EQ(d->lever, c.sunrise) << c.month << " " << c.latitude;
    }
    if (c.sunset >= 0) {
      EXPECT_EQ(d->coucher, c.sunset) << c.month << " " << c.latitude;
    }
    EXPECT_LE(d->lever, d->coucher);
  }
}

// ---- Time steps and hourly slots

TEST_F(Solar, ArraysHoldEveryStepOfTheLongestDays) {
  // Steps that divide 24 h and steps that do not, down to very small ones.
  for (float step : {0.05f, 0.07f, 0.13f, 0.3f, 1.0f, 2.5f, 0.001f}) {
    jourSolaire* d = day(6, 21, 75, step);  // polar day: 0 h to 24 h
    ASSERT_NE(d, nullptr) << step;
    ASSERT_EQ(PAS_H, step);
    const int steps = erasDayStepCount(d, step);
    // Every step below sunset has an entry of its own.
    for (int k = 0; k < steps; k++) {
      ASSERT_LT(erasStepTime(d, step, k), d->coucher);
      ASSERT_GE(erasStepIndex(d, step, k), 0) << "step " << step << " k " << k;
      if (k > 0) {
        ASSERT_EQ(erasStepIndex(d, step, k), erasStepIndex(d, step, k - 1) + 1);
      }
    }
    EXPECT_FALSE(erasStepTime(d, step, steps) < d->coucher);
    // The positions of the chart have room for the day's steps.
    EXPECT_GE(xyHeuresJours_taille, 2 * steps);
    const float up[3] = {0, 0, 1};
    erasCalculerENvects(up, true);
    double perStep = 0, hourly = 0;
    for (int i = 0; i < d->nbPas; i++) perStep += d->pasSoleil[i];
    for (int j = 0; j < 24; j++) hourly += d->soleil[j];
    EXPECT_NEAR(perStep, steps * step, 1e-3 * steps * step) << step;
    EXPECT_NEAR(hourly, perStep, 1e-3) << step;
    if (step <= 1.0f) {
      EXPECT_NEAR(perStep, 24.0, step + 1e-3);
    }
  }
}

TEST_F(Solar, HourSlotsOnAPolarDayEachHoldOneHour) {
  // Steps from 23.5 h on join the hour centred on midnight, slot 0.
  EXPECT_EQ(erasHourSlot(0.2f), 0);
  EXPECT_EQ(erasHourSlot(0.5f), 1);
  EXPECT_EQ(erasHourSlot(23.49f), 23);
  EXPECT_EQ(erasHourSlot(23.5f), 0);
  EXPECT_EQ(erasHourSlot(23.99f), 0);
  jourSolaire* d = day(6, 21, 80, 0.05f);
  ASSERT_NE(d, nullptr);
  const float up[3] = {0, 0, 1};
  erasCalculerENvects(up, true);
  for (int j = 0; j < 24; j++) EXPECT_NEAR(d->soleil[j], 1.0, 1e-3) << j;
  EXPECT_EQ(d->intervalles[0], 0);
  EXPECT_EQ(d->intervalles[1], 24);
  for (int j = 2; j < 24; j++) EXPECT_EQ(d->intervalles[j], 0);
}

TEST_F(Solar, TimeStepAdoption) {
  bqSetOption(kErasTimeStep, 0.1f);
  ASSERT_EQ(erasInit(3), 1);
  EXPECT_EQ(PAS_H, 0.1f);
  EXPECT_EQ(usedJours_taille, 3);
  EXPECT_EQ(usedJours[2].nbPas, erasStepCount(0.1f));
  usedJours_nb = 2;
  // A smaller step is taken at once too: every record is made again with
  // room for its steps (a run at the old step would give values of a step
  // other than the one set).
  bqSetOption(kErasTimeStep, 0.05f);
  ASSERT_EQ(erasInit(2), 1);
  EXPECT_EQ(PAS_H, 0.05f);
  EXPECT_EQ(usedJours_nb, 0);
  EXPECT_EQ(usedJours_taille, 3);
  for (int i = 0; i < 3; i++) EXPECT_EQ(usedJours[i].nbPas, erasStepCount(0.05f));
  // A larger step is taken at once, for every record.
  bqSetOption(kErasTimeStep, 0.25f);
  ASSERT_EQ(erasInit(3), 1);
  EXPECT_EQ(PAS_H, 0.25f);
  for (int i = 0; i < 3; i++) EXPECT_EQ(usedJours[i].nbPas, erasStepCount(0.25f));
  // Growth takes the option as it is.
  bqSetOption(kErasTimeStep, 0.05f);
  ASSERT_EQ(erasInit(5), 1);
  EXPECT_EQ(PAS_H, 0.05f);
  EXPECT_EQ(usedJours_taille, 5);
  // A step of 0 is not a step.
  bqSetOption(kErasTimeStep, 0.0f);
  ASSERT_EQ(erasInit(8), 1);
  EXPECT_EQ(PAS_H, 0.05f);
  EXPECT_TRUE(bq_.errors.empty());
}

TEST_F(Solar, AllocationFailuresAreReported) {
  ASSERT_EQ(erasInit(2), 1);
  // Far more days than memory can hold: refused, reported, the days kept.
  EXPECT_EQ(erasInit(1 << 30), -3);
  ASSERT_EQ(bq_.errors.size(), 1u);
  EXPECT_NE(bq_.errors[0].find("1073741824"), std::string::npos) << bq_.errors[0];
  EXPECT_EQ(usedJours_taille, 2);
  ASSERT_NE(usedJours, nullptr);
}

#if !defined(__SANITIZE_ADDRESS__)
TEST_F(Solar, AllocationFailureUnderAMemoryLimitLeavesTheDaysUsable) {
  ASSERT_EQ(erasInit(2), 1);
  // Room for a few megabytes more than the program uses now.
  long pages = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fscanf(f, "%ld", &pages), 1);
  fclose(f);
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
  rlimit tight = old;
  tight.rlim_cur = (rlim_t)pages * 4096 + (64 << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  // 200000 days of three 481-float arrays need about 1.3 GB.
  const int result = erasInit(200000);
  setrlimit(RLIMIT_AS, &old);
  EXPECT_EQ(result, -3);
  EXPECT_EQ(bq_.errors.size(), 1u);
  EXPECT_EQ(usedJours_taille, 2);
  ASSERT_EQ(erasInit(2), 1);
}
#endif

// ---- Energies

TEST_F(Solar, ClearSkyDirectRadiationAtNoon) {
  calProps.altitude = 0;
  jourSolaire* d = day(6, 21, 45);
  ASSERT_NE(d, nullptr);
  // The clear-sky model with the June values (w 3, beta 0.1) at a sun height of
  // 68.44 degrees: about 903 W/m2 on a surface facing the sun.
  const float up[3] = {0, 0, 1};
  const float h = hauteur_solaire(d->declinaison, 12, 45) * (float)kDeg;
  const float facing[3] = {0, -cosf(h), sinf(h)};
  const float north[3] = {0, 1, 0};
  EXPECT_NEAR(eclairement_direct_orientation(d, 45, 12, facing), 903.1, 1.0);
  EXPECT_NEAR(eclairement_direct_orientation(d, 45, 12, up), 903.1 * sinf(h), 1.0);
  EXPECT_EQ(eclairement_direct_orientation(d, 45, 12, north), 0);
  EXPECT_LT(eclairement_direct_orientation(d, 45, 12, facing), d->E0);
  // Higher sites see more of the beam.
  calProps.altitude = 2000;
  EXPECT_GT(eclairement_direct_orientation(d, 45, 12, facing), 910);
  // Before sunrise nothing.
  EXPECT_EQ(eclairement_direct_orientation(d, 45, 3, up), 0);
}

TEST_F(Solar, MonthlySourceStepEnergies) {
  data_mois[5].valeurs[kMoisNebulosite] = 0.25f;
  jourSolaire* d = day(6, 21, 45, 0.5f);
  ASSERT_NE(d, nullptr);
  const float south[3] = {0, -1, 0};
  const float northFace[3] = {0, 1, 0};
  calculer_jour_ENvects(d, south, 45, 0.5f);
  // Steps start at sunrise; take the one nearest noon.
  const int k = (int)((12.0f - d->lever) / 0.5f);
  const float t = erasStepTime(d, 0.5f, k);
  const int noon = erasStepIndex(d, 0.5f, k);
  ASSERT_EQ(noon, (int)(t / 0.5f));
  EXPECT_NEAR(d->pasDirect[noon], eclairement_direct_orientation(d, 45, t, south) * 0.75f * 0.5f, 1e-3);
  EXPECT_NEAR(d->pasSoleil[noon], 0.75f * 0.5f, 1e-6);
  const float ratio = data_mois[5].valeurs[kMoisRatio];
  const float up[3] = {0, 0, 1};
  EXPECT_NEAR(d->pasDiffus[noon], eclairement_direct_orientation(d, 45, t, up) * 0.5f * ratio / (1 - ratio),
              1e-3);
  // A surface facing away from the sun gets neither energy nor sunshine.
  calculer_jour_ENvects(d, northFace, 45, 0.5f);
  EXPECT_EQ(d->pasDirect[noon], 0);
  EXPECT_EQ(d->pasSoleil[noon], 0);
  data_mois[5].valeurs[kMoisNebulosite] = 0;
}

// Weather-file days with the given hourly values on June 21.
struct WeatherDay {
  explicit WeatherDay(float direct, float diffuse, float sky) {
    meteoData = new meteoFileData();
    meteoData->inUse = 1;
    float* row = meteoData->jourData(6, 21);
    for (int h = 0; h < 24; h++) {
      row[h] = direct;
      row[24 + h] = diffuse;
      row[48 + h] = sky;
    }
  }
};

TEST_F(Solar, WeatherSourceOnHorizontalAndTiltedSurfaces) {
  WeatherDay weather(400, 100, 0.25f);
  jourSolaire* d = day(6, 21, 45, 0.25f);
  ASSERT_NE(d, nullptr);
  const float up[3] = {0, 0, 1};
  calculer_jour_ENvects(d, up, 45, 0.25f);
  const int steps = erasDayStepCount(d, 0.25f);
  for (int k = 0; k < steps; k++) {
    const int i = erasStepIndex(d, 0.25f, k);
    EXPECT_NEAR(d->pasDirect[i], 400 * 0.25f, 1e-3);  // the file's value times the step
    EXPECT_NEAR(d->pasDiffus[i], 100 * 0.25f, 1e-3);
    EXPECT_NEAR(d->pasSoleil[i], 0.75f * 0.25f, 1e-6);
  }
  // A surface facing away: nothing direct, no sunshine, the same diffuse.
  const float northFace[3] = {0, 1, 0};
  calculer_jour_ENvects(d, northFace, 45, 0.25f);
  const int k = (int)ceilf((12.0f - d->lever) / 0.25f);
  const float t = erasStepTime(d, 0.25f, k);
  const int noon = erasStepIndex(d, 0.25f, k);
  EXPECT_EQ(d->pasDirect[noon], 0);
  EXPECT_EQ(d->pasSoleil[noon], 0);
  EXPECT_NEAR(d->pasDiffus[noon], 25, 1e-3);
  // Facing the noon sun: the beam 400 / sin h, at most E0, on a normal surface.
  const float h = hauteur_solaire(d->declinaison, 12, 45) * (float)kDeg;
  const float facing[3] = {0, -cosf(h), sinf(h)};
  calculer_jour_ENvects(d, facing, 45, 0.25f);
  const float expected = 400 / cos_heure_solaire(d, 45, t, up) * cos_heure_solaire(d, 45, t, facing) * 0.25f;
  EXPECT_NEAR(d->pasDirect[noon], expected, 0.01);
  // Near sunrise the beam never exceeds the energy above the atmosphere.
  const float east[3] = {1, 0, 0};
  calculer_jour_ENvects(d, east, 45, 0.25f);
  for (int s = 0; s < steps; s++) {
    const int i = erasStepIndex(d, 0.25f, s);
    EXPECT_LE(d->pasDirect[i], d->E0 * 0.25f + 1e-3);
  }
}

TEST_F(Solar, MissingWeatherValuesBringNoEnergy) {
  // Negative values mark missing data; they must not count as their magnitude.
  WeatherDay weather(-999, -999, -1);
  jourSolaire* d = day(6, 21, 45, 0.1f);
  ASSERT_NE(d, nullptr);
  const float up[3] = {0, 0, 1};
  const float tilted[3] = {0, -0.7071f, 0.7071f};
  for (const float* n : {up, tilted}) {
    calculer_jour_ENvects(d, n, 45, 0.1f);
    for (int i = 0; i < d->nbPas; i++) {
      ASSERT_EQ(d->pasDirect[i], 0) << i;
      ASSERT_EQ(d->pasDiffus[i], 0) << i;
      ASSERT_LE(d->pasSoleil[i], 0.1f + 1e-6) << i;
    }
  }
  // A day the file lacks gets nothing, sunshine included.
  d->mois = 6;
  d->jour = 22;
  erasCalculerJourSolaire(d, 45);
  calculer_jour_ENvects(d, up, 45, 0.1f);
  for (int i = 0; i < d->nbPas; i++) ASSERT_EQ(d->pasSoleil[i], 0);
}

// ---- The sun-path chart

// The sun's position in the chart (stereographic, zenith at the centre).
void chartPoint(const float* s, float* xy) {
  xy[0] = s[0] / (s[2] + 1);
  xy[1] = s[1] / (s[2] + 1);
}

TEST_F(Solar, DayArcsCarryTheSunsPath) {
  struct Case {
    int month, day;
    float latitude;
    int exists;
  } cases[] = {{6, 21, 45, 1},  {12, 21, 45, 1}, {3, 15, 45, 1}, {6, 21, -33, 1},
               {12, 21, -33, 1}, {6, 21, 10, 1}, {6, 21, 70, 1}, {12, 21, 70, 0}};
  for (const Case& c : cases) {
    arc2D arc;
    ASSERT_EQ(erasSetArcJourSolaire(&arc, c.day, c.month, c.latitude), c.exists)
        << c.month << " " << c.latitude;
    if (!c.exists) continue;
    jourSolaire* d = day(c.month, c.day, c.latitude);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(arc.cx, 0);
    for (float t = d->lever + 0.1f; t < d->coucher; t += 0.5f) {
      float s[3], xy[2];
      ASSERT_EQ(erasPointsphereHeure(d, c.latitude, t, s), 1);
      chartPoint(s, xy);
      EXPECT_NEAR(hypotf(xy[0] - arc.cx, xy[1] - arc.cy), arc.r, 2e-3)
          << c.month << " " << c.latitude << " t " << t;
    }
    EXPECT_GE(arc.a0, 0);
    EXPECT_LT(arc.a0, 360.001f);
    EXPECT_GE(arc.a1, 0);
    if (d->duree < 24) {
      // The arc leaves the chart on its rim, on the circle.
      EXPECT_NEAR(hypotf(arc.ex, arc.ey), 1.0f, 1e-4);
      EXPECT_NEAR(hypotf(arc.ex - arc.cx, arc.ey - arc.cy), arc.r, 1e-3);
    } else {
      EXPECT_EQ(arc.a0, 0);
      EXPECT_EQ(arc.a1, 360);
    }
  }
}

TEST_F(Solar, HourArcsCarryTheSunAtThatHour) {
  for (float lat : {45.0f, 30.0f, 60.0f}) {
    ASSERT_EQ(erasInitDessinArcHeure(lat), 1);
    arc2D june;
    ASSERT_EQ(erasSetArcJourSolaire(&june, 21, 6, lat), 1);
    jourSolaire* d = day(4, 15, lat);
    ASSERT_NE(d, nullptr);
    for (float t : {7.0f, 9.0f, 11.0f, 14.0f, 16.0f}) {
      arc2D arc;
      ASSERT_EQ(erasSetArcHeureSolaire(&arc, t, lat), 1) << lat << " " << t;
      // The chart draws hour circles mirrored east-west: the sun's position at
      // that hour on any day, mirrored, lies on the circle.
      float s[3], xy[2];
      ASSERT_EQ(erasPointsphereHeure(d, lat, t, s), 1);
      chartPoint(s, xy);
      EXPECT_NEAR(hypotf(-xy[0] - arc.cx, xy[1] - arc.cy), arc.r, 2e-3) << lat << " " << t;
      // Its end point lies on the June path.
      EXPECT_NEAR(hypotf(arc.ex - june.cx, arc.ey - june.cy), june.r, 2e-3) << lat << " " << t;
      EXPECT_LE(arc.ex * arc.ex + arc.ey * arc.ey, 1.0f);
    }
    arc2D arc;
    EXPECT_EQ(erasSetArcHeureSolaire(&arc, 12, lat), 0);
    EXPECT_EQ(erasSetArcHeureSolaire(&arc, 24, lat), 0);
  }
}

TEST_F(Solar, HourOfADirection) {
  jourSolaire* d = day(4, 15, 45);
  ASSERT_NE(d, nullptr);
  for (float t : {7.5f, 9.0f, 10.25f, 13.5f, 16.0f, 18.0f}) {
    float s[3];
    ASSERT_EQ(erasPointsphereHeure(d, 45, t, s), 1);
    EXPECT_NEAR(erasHeurePointsphere(d, 45, s), t, 0.01) << t;
  }
  // Higher than the sun ever gets that day.
  const float zenith[3] = {0, 0, 1};
  EXPECT_EQ(erasHeurePointsphere(d, 45, zenith), -1);
}

// ---- Clock times and durations

TEST_F(Solar, ClockTimesAndDurations) {
  struct Duration {
    float hours;
    const char* text;
  } durations[] = {{1.5f, "1:30"}, {0, "0:00"}, {-0.5f, "-0:30"}, {25.75f, "25:45"}, {10.25f, "10:15"}};
  for (const Duration& c : durations) EXPECT_STREQ(FORMAT_DUREE(c.hours), c.text) << c.hours;

  // Day 80 (equation of time -7.84 min), longitude 15 E in GMT: clock time is
  // solar time minus 52.2 minutes, so 0:30 solar is before midnight.
  EXPECT_STREQ(FORMAT_TIME(80, 0.5f, 15, 0, false), "-0:22");
  EXPECT_STREQ(FORMAT_TIME(80, 0.5f, 15, 0, true), "0:37");
  // Greenwich in GMT+1: noon solar is 13:07 on that day.
  EXPECT_STREQ(FORMAT_TIME(80, 12.0f, 0, 1, false), "13:07");
}

}  // namespace
