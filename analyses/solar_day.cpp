#include "analyses/solar_day.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analyses/meteo.h"
#include "core/bq.h"
#include "core/locale.h"
#include "core/options.h"
#include "model/projection.h"

static const double kD2R = 0.0174532;
static const double kR2D = 57.2957795;

jourSolaire* usedJours = nullptr;
int usedJours_nb = 0;
int usedJours_taille = 0;
float PAS_H = 0.05f;
_site_props calProps = {51.0f, 0, 0, 0, 0, 0, 0, 0};
float* xyHeuresJours = nullptr;
int xyHeuresJours_taille = 0;

// Steps finer than this would make arrays of millions of entries per day.
static const float kMinStep = 0.0005f;

int erasStepCount(float step) {
  if (!(step >= kMinStep)) return 0;
  // One more than trunc(24 / step): the last step before 24 h may land on that
  // index when 24 is not a whole number of steps, or by rounding.
  return (int)floor(24.0 / step + 1e-6) + 1;
}

int erasDayStepCount(const jourSolaire* day, float step) {
  if (!day || !(step >= kMinStep) || !(day->coucher > day->lever)) return 0;
  int n = (int)ceil((day->coucher - day->lever) / step);
  // Settle on exactly the steps erasStepTime gives below sunset.
  while (n > 0 && !(erasStepTime(day, step, n - 1) < day->coucher)) n--;
  while (erasStepTime(day, step, n) < day->coucher) n++;
  return n;
}

int erasStepIndex(const jourSolaire* day, float step, int k) {
  if (!day || !(step >= kMinStep) || !(day->lever >= 0) || k < 0) return -1;
  const long long i = (long long)floor((double)day->lever / step) + k;
  return i < day->nbPas ? (int)i : -1;
}

int erasHourSlot(float t) {
  if (!(t >= 0)) return 0;
  int j = (int)(t + 0.5f);
  return j % 24;
}

int erasCalculerJourSolaire(jourSolaire* day, float latitude) {
  if (!day) return 0;
  const int n = bqErasMoisJourToNum(day->mois, day->jour);
  if (n == 0) {
    day->arcOk = 0;
    return 0;
  }
  day->arcOk = (unsigned char)erasSetArcJourSolaire(&day->arc, day->jour, day->mois, latitude);
  day->E0 = eclairement_extraterrestre(n);
  day->declinaison = declinaison_jour((short)n);

  const double u = tan(-latitude * kD2R) * tan((double)day->declinaison);
  if (fabs(u) < 1) {
    const double length = acos(u) * 7.639437268410977;  // 24 / pi
    day->duree = (float)length;
    day->lever = (float)(12 - length / 2);
    day->coucher = (float)(12 + length / 2);
  } else if (u <= -1) {  // the sun never sets
    day->duree = 24;
    day->lever = 0;
    day->coucher = 24;
  } else {  // the sun never rises
    day->duree = 0;
    day->lever = 12;
    day->coucher = 12;
  }

  // Behind the hindrance angles the sun appears later and disappears earlier.
  // The sun is highest at noon, so a search that reaches noon stops there: the
  // sun never clears that hindrance on that side of the day.
  const float sunrise = day->lever, sunset = day->coucher;
  if (calProps.hindranceSunrise > 0) {
    float t = sunrise;
    for (int k = 1; t < 12 && hauteur_solaire(day->declinaison, t, latitude) <
                                  calProps.hindranceSunrise;
         k++)
      t = sunrise + 0.01f * k;
    day->lever = t < 12 ? t : 12;
  }
  if (calProps.hindranceSunset > 0) {
    float t = sunset;
    for (int k = 1; t > 12 && hauteur_solaire(day->declinaison, t, latitude) <
                                  calProps.hindranceSunset;
         k++)
      t = sunset - 0.01f * k;
    day->coucher = t > 12 ? t : 12;
  }

  day->eqTemps = equation_du_temps(n);
  return 1;
}

// The report of a failed allocation of solar days.
static void reportMemory(int n) {
  fprintf(stderr, "\n erasInit : unable to allocate memory for %i solar days.", n);
  fflush(stderr);
  if (Bq) Bq->error(getLS("lsk_erasdefs_2", true), n);
}

// Three new per-step arrays of `count` floats for a record; false when memory
// fails (nothing is kept).
static bool allocateSteps(jourSolaire* day, int count) {
  float* a = (float*)calloc(count, sizeof(float));
  float* b = (float*)calloc(count, sizeof(float));
  float* c = (float*)calloc(count, sizeof(float));
  if (!a || !b || !c) {
    free(a);
    free(b);
    free(c);
    return false;
  }
  day->pasDirect = a;
  day->pasDiffus = b;
  day->pasSoleil = c;
  day->nbPas = count;
  return true;
}

static void freeSteps(jourSolaire* day) {
  free(day->pasDirect);
  free(day->pasDiffus);
  free(day->pasSoleil);
  day->pasDirect = day->pasDiffus = day->pasSoleil = nullptr;
  day->nbPas = 0;
}

// Records with their per-step arrays for a step; null when memory fails.
static jourSolaire* newDays(int n, float step) {
  jourSolaire* days = (jourSolaire*)calloc(n > 0 ? n : 1, sizeof(jourSolaire));
  if (!days) return nullptr;
  const int count = erasStepCount(step);
  for (int i = 0; i < n; i++) {
    if (!allocateSteps(&days[i], count)) {
      for (int j = 0; j < i; j++) freeSteps(&days[j]);
      free(days);
      return nullptr;
    }
  }
  return days;
}

static void freeDays(jourSolaire* days, int n) {
  if (!days) return;
  for (int i = 0; i < n; i++) freeSteps(&days[i]);
  free(days);
}

// A step that makes no sense (0, negative, or too fine to hold) is not taken.
static bool usableStep(float step) { return step >= kMinStep && step <= 24; }

float erasRunStep() {
  const float option = bqOptionsList[kErasTimeStep].fvalue;
  return usableStep(option) ? option : PAS_H;
}

int erasInit(int n) {
  if (n < 0) n = 0;
  usedJours_nb = 0;
  if (!usableStep(bqOptionsList[kErasTimeStep].fvalue)) {
    fprintf(stderr, "\n erasInit : time step %g ignored.", (double)bqOptionsList[kErasTimeStep].fvalue);
    fflush(stderr);
  }
  const float option = erasRunStep();

  // A smaller step than the records were made for needs larger arrays: the
  // records are made again (below) rather than the run going on at the old
  // step, which would give values of another step than the one set.
  if (option < PAS_H && usedJours && n < usedJours_taille) n = usedJours_taille;
  if (usedJours && usedJours_taille >= n && option >= PAS_H) {
    // Enough records. A larger step is taken at once (its arrays are smaller).
    if (option > PAS_H) {
      jourSolaire fresh[1];
      const int count = erasStepCount(option);
      // Make every record's new arrays before dropping any old one, so that a
      // failure leaves the days as they were.
      float** made = (float**)calloc((size_t)usedJours_taille * 3, sizeof(float*));
      bool ok = made != nullptr;
      for (int i = 0; ok && i < usedJours_taille; i++) {
        memset(fresh, 0, sizeof(fresh));
        ok = allocateSteps(fresh, count);
        if (ok) {
          made[3 * i] = fresh->pasDirect;
          made[3 * i + 1] = fresh->pasDiffus;
          made[3 * i + 2] = fresh->pasSoleil;
        }
      }
      if (!ok) {
        if (made)
          for (int i = 0; i < usedJours_taille * 3; i++) free(made[i]);
        free(made);
        reportMemory(n);
        return -3;
      }
      for (int i = 0; i < usedJours_taille; i++) {
        freeSteps(&usedJours[i]);
        usedJours[i].pasDirect = made[3 * i];
        usedJours[i].pasDiffus = made[3 * i + 1];
        usedJours[i].pasSoleil = made[3 * i + 2];
        usedJours[i].nbPas = count;
      }
      free(made);
      PAS_H = option;
      // Fewer steps per day: the chart positions already have room.
    }
    return 1;
  }

  // Growth: new records at the option's step, and room for every step of
  // every day in the chart positions.
  const int perDay = erasStepCount(option);
  const long long pairs = (long long)(n > 0 ? n : 1) * perDay;
  // Counts that do not fit the int sizes of the records are refused before
  // anything is allocated.
  if (pairs * 2 > 0x7fffffff) {
    reportMemory(n);
    return -3;
  }
  jourSolaire* days = newDays(n, option);
  float* xy = days ? (float*)malloc((size_t)pairs * 2 * sizeof(float)) : nullptr;
  if (!days || !xy) {
    freeDays(days, n);
    free(xy);
    reportMemory(n);
    return -3;
  }
  freeDays(usedJours, usedJours_taille);
  free(xyHeuresJours);
  usedJours = days;
  usedJours_taille = n;
  PAS_H = option;
  xyHeuresJours = xy;
  xyHeuresJours_taille = (int)(pairs * 2);
  return 1;
}

void erasClean() {
  freeDays(usedJours, usedJours_taille);
  usedJours = nullptr;
  usedJours_nb = 0;
  usedJours_taille = 0;
  delete meteoData;
  meteoData = nullptr;
  free(xyHeuresJours);
  xyHeuresJours = nullptr;
  xyHeuresJours_taille = 0;
}

float cos_heure_solaire(const jourSolaire* day, float latitude, float t, const float* normal) {
  if (!day || !normal) return 0;
  float h = 0, a = 0;
  hauteur_azimut_solaire(day->declinaison, t, latitude, &h, &a);
  if (h < 0) return 0;
  const double c = cos(a) * cos(h) * normal[0] + sin(a) * cos(h) * normal[1] + sin(h) * normal[2];
  return c > 0 ? (float)c : 0.0f;
}

int erasPointsphereHeure(const jourSolaire* day, float latitude, float t, float* direction) {
  if (!day || !direction) return 0;
  float h = 0, a = 0;
  hauteur_azimut_solaire(day->declinaison, t, latitude, &h, &a);
  if (h < 0) return 0;
  direction[0] = cosf(a) * cosf(h);
  direction[1] = sinf(a) * cosf(h);
  direction[2] = sinf(h);
  return 1;
}

float erasHeurePointsphere(const jourSolaire* day, float latitude, const float* direction) {
  if (!day || !direction) return -1;
  const double e = atan2(direction[2], sqrt(direction[0] * direction[0] +
                                            direction[1] * direction[1]));
  const double d = day->declinaison;
  const double phi = latitude * kD2R;
  const double den = cos(d) * cos(phi);
  if (fabs(den) < 1e-6) return -1;
  const double u = (sin(e) - sin(phi) * sin(d)) / den;
  if (fabs(u) < 1) {
    const double offset = acos(u) * kR2D / 15.0;
    // West of the meridian is the afternoon.
    return (float)(direction[0] < 0 ? 12 + offset : 12 - offset);
  }
  // The elevation of the highest point is reached at noon; that of the lowest
  // (on a day without sunset) at midnight.
  if (fabs(fabs(u) - 1) < 0.001) return u > 0 ? 12.0f : 0.0f;
  return -1;
}

// The month row of a day, or null for a day without a valid month.
static const _data_mois* moisDuJour(const jourSolaire* day) {
  if (!day || day->mois < 1 || day->mois > 12) return nullptr;
  return &data_mois[day->mois - 1];
}

float eclairement_direct_orientation(const jourSolaire* day, float latitude, float t,
                                     const float* normal) {
  const _data_mois* m = moisDuJour(day);
  if (!m || !normal) return 0;
  float hf = 0, af = 0;
  hauteur_azimut_solaire(day->declinaison, t, latitude, &hf, &af);
  const double h = hf, a = af;
  if (h <= 0) return 0;
  const double cosTheta = cos(a) * cos(h) * normal[0] + sin(a) * cos(h) * normal[1] +
                          sin(h) * normal[2];
  if (cosTheta <= 0) return 0;
  const double w = m->valeurs[kMoisHumidite];
  const double beta = m->valeurs[kMoisTurbidite];
  const double hDeg = h * kR2D;
  const double airMass = 1.0 / (sin(h) + 0.15 * pow(hDeg + 3.885, -1.253));
  const double p = 1.4899 - 2.1099 * cos(h) + 0.6322 * cos(2 * h) + 0.0252 * cos(3 * h) -
                   1.0022 * sin(h) + 1.0077 * sin(2 * h) - 0.2606 * sin(3 * h);
  const double turbidity =
      beta * (16 + 0.22 * w) + (airMass + 85) / (39.5 * exp(-w) + 47.4) + 0.1;
  const double i =
      day->E0 * exp(-p * (1 - 0.0001 * calProps.altitude) * airMass * turbidity);
  return (float)(i * cosTheta);
}

static bool isZenith(const float* n) {
  return fabsf(n[0] - Zenith[0]) < 0.005f && fabsf(n[1] - Zenith[1]) < 0.005f &&
         fabsf(n[2] - Zenith[2]) < 0.005f;
}

static float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

void calculer_jour_ENvects(jourSolaire* day, const float* normal, float latitude, float step) {
  if (!day || !normal || !day->pasDirect || !day->pasDiffus || !day->pasSoleil) return;
  // Every array starts clear, so that nothing of an earlier orientation or day
  // is read back at a step this day does not visit.
  memset(day->pasDirect, 0, day->nbPas * sizeof(float));
  memset(day->pasDiffus, 0, day->nbPas * sizeof(float));
  memset(day->pasSoleil, 0, day->nbPas * sizeof(float));
  const _data_mois* m = moisDuJour(day);
  if (!m || !(step >= kMinStep)) return;
  const int steps = erasDayStepCount(day, step);

  if (meteoData && meteoData->inUse) {
    // A day the file does not hold reads as all zeros (the writer leaves such
    // days out): it has no data, and so no sunshine either.
    const float* values = meteoData->jourData(day->mois, day->jour);
    if (!values || !meteoDayHasValue(values)) return;
    const bool horizontal = isZenith(normal);
    for (int k = 0; k < steps; k++) {
      const float t = erasStepTime(day, step, k);
      const int i = erasStepIndex(day, step, k);
      if (i < 0) continue;
      const float vDir = meteoFileData::jourDataValue(values, t, kMeteoDirect);
      const float vDif = meteoFileData::jourDataValue(values, t, kMeteoDiffus);
      const float vSky = clamp01(meteoFileData::jourDataValue(values, t, kMeteoSkyCover));
      if (horizontal) {
        day->pasDirect[i] = vDir * step;
        day->pasSoleil[i] = (1 - vSky) * step;
      } else {
        // The file gives the direct energy on the horizontal; a tilted surface
        // gets the beam times its own cosine. With the sun on the horizon the
        // beam is unknown and counts nothing; near it, the beam is held to the
        // energy above the atmosphere, so that a little horizontal energy at a
        // grazing sun does not turn into an impossible one.
        const float cZ = cos_heure_solaire(day, latitude, t, Zenith);
        const float cN = cos_heure_solaire(day, latitude, t, normal);
        float beam = cZ > 0 ? vDir / cZ : 0;
        if (day->E0 > 0 && beam > day->E0) beam = day->E0;
        day->pasDirect[i] = beam * cN * step;
        day->pasSoleil[i] = cZ > 0 && cN > 0 ? (1 - vSky) * step : 0;
      }
      day->pasDiffus[i] = vDif * step;
    }
    return;
  }

  const float cloud = clamp01(m->valeurs[kMoisNebulosite]);
  // A diffuse fraction of 1 would make the diffuse energy infinite.
  float ratio = m->valeurs[kMoisRatio];
  if (ratio < 0) ratio = 0;
  if (ratio > 0.99f) ratio = 0.99f;
  const float s = (1 - cloud) * step;
  const float f = step * ratio / (1 - ratio);
  for (int k = 0; k < steps; k++) {
    const float t = erasStepTime(day, step, k);
    const int i = erasStepIndex(day, step, k);
    if (i < 0) continue;
    day->pasDirect[i] = eclairement_direct_orientation(day, latitude, t, normal) * s;
    day->pasSoleil[i] = cos_heure_solaire(day, latitude, t, normal) > 0 ? s : 0;
    day->pasDiffus[i] = eclairement_direct_orientation(day, latitude, t, Zenith) * f;
  }
}

void erasCalculerENvects(const float* normal, bool hourly) {
  if (!usedJours || !normal) return;
  const int days = usedJours_nb < usedJours_taille ? usedJours_nb : usedJours_taille;
  for (int d = 0; d < days; d++) {
    jourSolaire* day = &usedJours[d];
    calculer_jour_ENvects(day, normal, calProps.latitude, PAS_H);
    if (!hourly) continue;
    memset(day->direct, 0, sizeof(day->direct));
    memset(day->diffus, 0, sizeof(day->diffus));
    memset(day->soleil, 0, sizeof(day->soleil));
    const int steps = erasDayStepCount(day, PAS_H);
    for (int k = 0; k < steps; k++) {
      const float t = erasStepTime(day, PAS_H, k);
      const int i = erasStepIndex(day, PAS_H, k);
      if (i < 0) continue;
      const int j = erasHourSlot(t);
      day->direct[j] += day->pasDirect[i];
      day->soleil[j] += day->pasSoleil[i];
      day->diffus[j] += day->pasDiffus[i];
    }
    // Unobstructed, the sun is seen from sunrise to sunset: one interval, and
    // no bound left over from an earlier computation.
    memset(day->intervalles, 0, sizeof(day->intervalles));
    day->intervalles[0] = day->lever;
    day->intervalles[1] = day->coucher;
  }
}
