#include "analyses/eras_solar.h"

#include <cmath>
#include <cstdio>

#include "model/scene.h"

// The model is defined with these two factors rather than exact pi/180, so the
// computations use them as they are.
static const double kD2R = 0.0174532;
static const double kR2D = 57.2957795;
static const double kHalfPi = 1.5707963;

_data_mois data_mois[12] = {
    {"Jan", 31, 0, {3.0f, 0.1f, 0.45f, 0.0f, 5.0f, 10.0f, 0.6f, 0.1f, 0.0f}},
    {"Feb", 28, 31, {3.0f, 0.1f, 0.40f, 0.0f, 10.0f, 10.0f, 0.6f, 0.1f, 0.0f}},
    {"Mar", 31, 59, {3.0f, 0.1f, 0.36f, 0.0f, 10.0f, 10.0f, 0.6f, 0.1f, 0.0f}},
    {"Apr", 30, 90, {3.0f, 0.1f, 0.35f, 0.0f, 15.0f, 10.0f, 0.6f, 0.3f, 0.0f}},
    {"May", 31, 120, {3.0f, 0.1f, 0.35f, 0.0f, 15.0f, 10.0f, 0.6f, 0.5f, 0.0f}},
    {"Jun", 30, 151, {3.0f, 0.1f, 0.34f, 0.0f, 20.0f, 10.0f, 0.6f, 0.7f, 0.0f}},
    {"Jul", 31, 181, {3.0f, 0.1f, 0.34f, 0.0f, 25.0f, 10.0f, 0.6f, 0.75f, 0.0f}},
    {"Aug", 31, 212, {3.0f, 0.1f, 0.35f, 0.0f, 25.0f, 10.0f, 0.6f, 0.75f, 0.0f}},
    {"Sep", 30, 243, {3.0f, 0.1f, 0.35f, 0.0f, 20.0f, 10.0f, 0.6f, 0.7f, 0.0f}},
    {"Oct", 31, 273, {3.0f, 0.1f, 0.38f, 0.0f, 15.0f, 10.0f, 0.6f, 0.5f, 0.0f}},
    {"Nov", 30, 304, {3.0f, 0.1f, 0.42f, 0.0f, 10.0f, 10.0f, 0.6f, 0.1f, 0.0f}},
    {"Dec", 31, 334, {3.0f, 0.1f, 0.47f, 0.0f, 5.0f, 10.0f, 0.6f, 0.1f, 0.0f}},
};

int bqErasMoisJourToNum(int month, int day) {
  // Out-of-range dates would read outside the table or name a day of another
  // month; they are no day at all.
  if (month < 1 || month > 12) return 0;
  const _data_mois& m = data_mois[month - 1];
  if (day < 1 || day > m.nbJours) return 0;
  return day + m.decalage;
}

int bqErasNumToMoisJour(int n, int* month, int* day) {
  if (n < 1 || n > 365) return 0;
  int k = 0;
  while (k < 12 && data_mois[k].decalage < n) k++;
  if (month) *month = k;
  if (day) *day = n - data_mois[k - 1].decalage;
  return 1;
}

const char* bqErasNomJour(short n) {
  static char name[32] = "";
  int month = 0, day = 0;
  if (bqErasNumToMoisJour(n, &month, &day))
    snprintf(name, sizeof(name), "%s %i", data_mois[month - 1].nom, day);
  return name;
}

float declinaison_jour(short n) {
  const double x = n * 0.01720242354551677;  // 2 pi / 365.25
  const double deg = 0.33281 + 3.7872 * sin(x) + 0.03205 * sin(2 * x) + 0.07187 * sin(3 * x) -
                     22.984 * cos(x) - 0.3499 * cos(2 * x) - 0.1398 * cos(3 * x);
  return (float)(kD2R * deg);
}

float eclairement_extraterrestre(int n) {
  // The day number is taken as an angle in degrees.
  const double y = n * kD2R;
  return (float)(1353 + 45.326 * cos(y) + 0.88018 * cos(2 * y) - 0.00461 * cos(3 * y) +
                 1.8037 * sin(y) + 0.09746 * sin(2 * y) + 0.18412 * sin(3 * y));
}

float equation_du_temps(int n) {
  const double b = (n - 81) * 360.0 / 365.0 * kD2R;
  return (float)(9.87 * sin(2 * b) - 7.53 * cos(b) - 1.5 * sin(b));
}

// asin of a value that rounding may have pushed just outside [-1, 1].
static double safeAsin(double v) {
  if (v > 1.0) v = 1.0;
  if (v < -1.0) v = -1.0;
  return asin(v);
}

// Sine of the sun's height.
static double sinHauteur(double d, double t, double phi) {
  const double hAngle = (t - 12.0) * 15.0 * kD2R;
  return cos(d) * cos(phi) * cos(hAngle) + sin(d) * sin(phi);
}

float hauteur_solaire(float declination, float t, float latitude) {
  return (float)(kR2D * safeAsin(sinHauteur(declination, t, latitude * kD2R)));
}

void hauteur_azimut_solaire(float declination, float t, float latitude, float* height,
                            float* azimuth) {
  const double d = declination;
  const double phi = latitude * kD2R;
  const double hAngle = (t - 12.0) * 15.0 * kD2R;
  const double h = safeAsin(sinHauteur(d, t, phi));
  const double cosh_ = cos(h);
  double a = -kHalfPi;
  // With the sun at the zenith the azimuth has no meaning; its direction is up.
  if (cosh_ > 1e-9) {
    double u;
    if (fabs(latitude) >= 0.001)
      u = (cos(d) * cos(hAngle) - cos(phi) * sin(h)) / (sin(phi) * cos(h));
    else
      u = -sin(d) / cosh_;
    // u is minus the northward share of the sun's horizontal direction; rounding
    // can push it past +-1 where the sun stands near due south or due north.
    if (u > 1.0) u = 1.0;
    if (u < -1.0) u = -1.0;
    // Afternoon azimuths turn west, morning ones east. At solar noon the branch
    // of the morning gives the right side: due south for u = 1, due north for
    // u = -1 (south of the tropic, or in the tropics when the sun passes north).
    const double s = hAngle > 0 ? 1.0 : -1.0;
    a = s * (-acos(u)) - kHalfPi;
  }
  if (height) *height = (float)h;
  if (azimuth) *azimuth = (float)a;
}

int bqErasDirectionSoleil(int n, float t, const _site_props* site, float* direction) {
  if (!direction) return 0;
  if (!site || n < 1 || n > 365) {
    direction[2] = -100;
    return 0;
  }
  float h = 0, a = 0;
  hauteur_azimut_solaire(declinaison_jour((short)n), t, site->latitude, &h, &a);
  const float hDeg = (float)(h * kR2D);
  const float hindrance = t <= 12 ? site->hindranceSunrise : site->hindranceSunset;
  if (h <= 0 || hDeg <= hindrance) {
    direction[2] = -100;
    return 0;
  }
  direction[0] = cosf(h) * cosf(a);
  direction[1] = cosf(h) * sinf(a);
  direction[2] = sinf(h);
  return 1;
}

// "%s%i:%02i": sign, whole hours and whole minutes of a number of hours, both
// truncated towards zero.
static const char* formatHeures(char* buffer, size_t size, double hours) {
  if (!std::isfinite(hours)) {
    snprintf(buffer, size, "?");
    return buffer;
  }
  // Far beyond any clock time; keeps the conversions to int defined.
  if (hours > 1e6) hours = 1e6;
  if (hours < -1e6) hours = -1e6;
  const double whole = trunc(hours);
  const double frac = hours - whole;
  snprintf(buffer, size, "%s%i:%02i", hours < 0 ? "-" : "", abs((int)whole),
           abs((int)trunc(frac * 60.0)));
  return buffer;
}

const char* FORMAT_TIME(int n, float t, float longitude, int gmtOffset, bool daylightSaving) {
  static char text[32];
  double local = t - (equation_du_temps(n) + 4.0 * (longitude - 15.0 * gmtOffset)) / 60.0;
  if (daylightSaving) local += 1.0;
  return formatHeures(text, sizeof(text), local);
}

const char* FORMAT_DUREE(float hours) {
  static char text[32];
  return formatHeures(text, sizeof(text), hours);
}
