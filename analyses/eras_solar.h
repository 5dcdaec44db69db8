// The solar model's astronomy: the month table with its climate values, day
// numbers and names, the sun's declination, height and azimuth, the equation of
// time and the extraterrestrial irradiance, local clock times and durations.
//
// Conventions: day numbers run from 1 (January 1) to 365 (December 31), no leap
// year; months from 1 to 12; a solar hour is a float, 12.0 being solar noon;
// latitudes, longitudes and angles handed in are degrees (north and east
// positive); internal angles are radians. The world frame is x east, y north,
// z up.
#pragma once

struct _site_props;

// The model's own conversion factors, used everywhere in the solar code so that
// its results stay the same wherever they are computed.
constexpr float kErasDegToRad = 0.0174532f;
constexpr float kErasRadToDeg = 57.2957795f;

// Indices of the eight monthly climate values of a month row.
enum erasMonthValue {
  kMoisHumidite = 0,    // water-vapour value w of the clear-sky model
  kMoisTurbidite = 1,   // turbidity coefficient beta of the clear-sky model
  kMoisRatio = 2,       // diffuse fraction of the global horizontal radiation
  kMoisNebulosite = 3,  // fraction 0..1 of the time the sun is hidden by clouds
  kMoisTempAir = 4,     // air temperature, degrees Celsius
  kMoisVent = 5,        // wind speed, m/s
  kMoisVetement = 6,    // clothing, clo
  kMoisVegetation = 7,  // foliage density 0..1 of vegetal faces
  kMoisValeurs = 8
};

// One month of the month table.
struct _data_mois {
  const char* nom;     // abbreviation, "Jan" .. "Dec"
  short nbJours;       // days in the month (no leap year)
  short decalage;      // day number of the month's first day, minus 1
  float valeurs[9];    // the eight climate values above, then an unused 0
};

// The twelve months, January first; the climate values are edited in the
// settings and kept in the settings file.
extern _data_mois data_mois[12];

// The solar day a session starts with, selected: June 15.
constexpr int kErasStartDay = 166;

// Day number of a date: day + the month's first-day offset. A month outside
// 1..12 or a day outside the month gives 0 (no such day).
int bqErasMoisJourToNum(int month, int day);
// Month and day of month of day number n. Returns 1; for n outside 1..365 the
// outputs are left unchanged and the result is 0.
int bqErasNumToMoisJour(int n, int* month, int* day);
// "%s %i" (month abbreviation, day of month) in a static buffer; for n outside
// 1..365 the buffer is returned unchanged.
const char* bqErasNomJour(short n);

// Declination of day n, radians.
float declinaison_jour(short n);
// Extraterrestrial irradiance of day n, W/m2.
float eclairement_extraterrestre(int n);
// Equation of time of day n, minutes (solar time minus mean time).
float equation_du_temps(int n);

// Sun height in degrees at solar hour t (declination in radians, latitude in
// degrees).
float hauteur_solaire(float declination, float t, float latitude);
// Sun height and azimuth in radians at solar hour t: the sun's direction is
// (cos A cos h, sin A cos h, sin h). A is -pi/2 when the sun is due south,
// +pi/2 due north; morning azimuths lie towards +x (east).
void hauteur_azimut_solaire(float declination, float t, float latitude, float* height,
                            float* azimuth);

// Unit direction towards the sun for day number n at solar hour t at a site.
// Returns 1; returns 0 and sets direction[2] to -100 when the sun is below the
// horizon, below the site's hindrance at sunrise (t up to 12) or at sunset
// (t after 12), or when n is not a day number 1..365.
int bqErasDirectionSoleil(int n, float t, const _site_props* site, float* direction);

// Local clock time of solar hour t on day n, "%s%i:%02i" in a static buffer
// ("-" before the numbers when the time falls before midnight).
const char* FORMAT_TIME(int n, float t, float longitude, int gmtOffset, bool daylightSaving);
// A number of hours as "%s%i:%02i" in a static buffer.
const char* FORMAT_DUREE(float hours);
