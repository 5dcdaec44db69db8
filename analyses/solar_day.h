// Solar days of the solar model: the computed day records (`jourSolaire`) held
// in `usedJours`, their sunrise, sunset and day length behind the site's
// hindrance angles, and the energies of each time step and each hour that a
// surface of a given orientation receives under a clear sky (monthly climate
// values) or from the current weather file.
#pragma once

#include "analyses/eras_solar.h"
#include "analyses/solar_paths.h"
#include "model/scene.h"

// One computed day.
struct jourSolaire {
  arc2D arc;                // the day's path in the sun-path chart
  unsigned char arcOk;      // the path exists in the chart: the day may be used
  short jour;               // day of month
  short mois;               // month 1..12
  float lever;              // sunrise, solar hours, after the hindrance angles
  float coucher;            // sunset, solar hours, after the hindrance angles
  float duree;              // astronomical day length, hours
  float E0;                 // extraterrestrial irradiance, W/m2
  float declinaison;        // radians
  float eqTemps;            // equation of time, minutes
  // Per time step of PAS_H hours (index trunc(t / step)): direct and diffuse
  // energy (Wh/m2) and sunshine duration (hours) of each step. Owned, nbPas
  // entries each.
  float* pasDirect;
  float* pasDiffus;
  float* pasSoleil;
  // Per hour slot (erasHourSlot): direct, diffuse, reflected energy and
  // sunshine; with the hours detail off the first entry holds the day total.
  float direct[24];
  float diffus[24];
  float reflechi[24];
  float soleil[24];
  // Up to 24 solar hours at which the sun becomes visible or hidden, in order;
  // the remaining entries 0.
  float intervalles[24];
  int nbPas;                // entries of each per-step array
};

// The days in use: usedJours_nb records in use out of usedJours_taille made
// (each of those with its per-step arrays).
extern jourSolaire* usedJours;
extern int usedJours_nb;
extern int usedJours_taille;
// The time step in hours (option kErasTimeStep, adopted by erasInit).
extern float PAS_H;
// The site of the running computation.
extern _site_props calProps;
// The sun's (x, y) position in the sun-path chart for every used day and every
// time step from sunrise to sunset, in that order; room for
// xyHeuresJours_taille floats.
extern float* xyHeuresJours;
extern int xyHeuresJours_taille;

// Entries of a per-step array for a time step: every index trunc(t / step) of a
// solar hour t below 24 fits.
int erasStepCount(float step);
// Steps of a day: t = sunrise + k step for k = 0 .. count-1 are the times below
// sunset. Every loop over a day's steps goes through these three, so that they
// all visit the same steps and the same array entries.
int erasDayStepCount(const jourSolaire* day, float step);
inline float erasStepTime(const jourSolaire* day, float step, int k) { return day->lever + k * step; }
// The per-step array index of step k: trunc(t / step), counted as
// trunc(sunrise / step) + k so that rounding never puts two steps on one
// entry. -1 when it falls outside the arrays.
int erasStepIndex(const jourSolaire* day, float step, int k);
// The hour slot of solar hour t: the hour centred on trunc(t + 0.5); the
// half-hour before midnight joins slot 0, the hour centred on midnight.
int erasHourSlot(float t);
// What the hour columns of an export hold, for its header: slots of solar
// time (the clock differs by the longitude, the equation of time, the time
// zone and daylight saving).
constexpr char kErasSolarHoursText[] =
    "Hours h:0 to h:23 are hours of solar time, each centred on its hour (h:12 from 11:30 to 12:30 solar time)";

// Fills a day whose day of month and month are set: arc, E0, declination, day
// length, sunrise and sunset (behind the hindrance angles of calProps) and the
// equation of time. Returns 1; 0 for a date that does not exist (the record's
// arc flag is then cleared, so the day is not used).
int erasCalculerJourSolaire(jourSolaire* day, float latitude);

// Room for n used days; usedJours_nb becomes 0. Returns 1, or -3 when memory
// fails (reported; no day can then be used).
int erasInit(int n);
// The step the next erasInit adopts: the option kErasTimeStep, or PAS_H
// when the option makes no sense.
float erasRunStep();
// Frees the days, the chart positions and the current weather data.
void erasClean();

// Cosine between the sun and a unit normal at solar hour t, floored at 0; 0 when
// the sun is below the horizon.
float cos_heure_solaire(const jourSolaire* day, float latitude, float t, const float* normal);
// The sun's unit direction at t. Returns 1; 0 when the sun is below the horizon
// (the output is then left unchanged).
int erasPointsphereHeure(const jourSolaire* day, float latitude, float t, float* direction);
// The solar hour at which the sun reaches the elevation of a direction, -1 when
// it never does.
float erasHeurePointsphere(const jourSolaire* day, float latitude, const float* direction);

// Clear-sky direct irradiance on a surface of unit normal `normal`, W/m2.
float eclairement_direct_orientation(const jourSolaire* day, float latitude, float t,
                                     const float* normal);
// One day's per-step arrays for a surface normal, with a time step in hours.
void calculer_jour_ENvects(jourSolaire* day, const float* normal, float latitude, float step);
// The per-step arrays of every used day for a normal at the latitude of
// calProps and the step PAS_H; with `hourly` also the hourly direct, diffuse and
// sunshine blocks and the sunshine interval of the unobstructed day.
void erasCalculerENvects(const float* normal, bool hourly);
