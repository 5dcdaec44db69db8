// Outdoor thermal comfort ("CE", key 144): for each sample point, each used
// solar day and each hour, the sweat rate, sweat evaporated, skin wetness,
// sensation temperature and mean radiant temperature of a standing person.
//
// The analysis computes no radiation of its own: it drives the registered
// solar access in six directions around the point (up, down and the four
// horizontal ones, weighted as a standing body sees them), adds the long-wave
// received from the sky and the scene's faces in each direction, and feeds the
// weighted hourly energies with the month's climate into a one-hour heat
// balance of the body, comfortProcess.
#pragma once

#include <atomic>
#include <cstdio>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/solar_access.h"
#include "model/gl_compute.h"
#include "model/projection.h"

class Groupe;
class PointElement;
class SolarAccess;

// A long-wave view counted: the share of the disc that no face covers, and
// the sum over faces seen by more than 20 pixels of pixels x emissivity x
// sigma T^4.
struct LongWaveView {
  float sky;
  double Lf;
};

class Confort : public Analysis {
 public:
  // The registered solar access, not owned; set by initCalcul and readInit.
  SolarAccess* calculator;

  Confort();
  ~Confort() override;

  const char* acronyme() override;
  bool initCalcul() override;
  void endCalcul() override;
  bool readExtraData(FILE* file) override;
  void writeExtraData(FILE* file) override;
  bool matchExtraData(FILE* file, bool resuming) override;
  bool probeMatch(FILE* file, long* recordBytes) override;
  void computeOnePoint(float* point) override;
  // When the solar access computes its masks together (no reflection,
  // vegetal or translucent faces), points are computed kComfortPointsAtOnce
  // at a time: direction after direction, the solar access computes them
  // together, and their long-wave views are made, filled and counted on the
  // pool's threads without drawing them. Each point gets the record it gets
  // alone.
  int pointsAtOnce() override;
  void computePoints(float* const* points, int count) override;
  void takeResult(int k) override;
  void writePointResult(FILE* file) override;
  float readPointResult(FILE* file) override;
  void readCompletePointResult(FILE* file, float* values, bool withIntervals) override;
  bool readInit() override;
  void readEnd() override;
  void exportHeader(FILE* file) override;
  void exportCompletePointResult(FILE* file, float* values, bool lastOfElement) override;
  // A sensation temperature at the model's bounds is marked as such.
  void formatExportValue(float value, bool compared, char* text) override;
  void resultsTitle(char* text, int elementType) override;
  void drawPointHeader(int x, int y) override;
  int drawPointResult(PointElement* element, int x, int y, int w, int h, float* values) override;
  int pointResultSize() override;

 private:
  // The batch's solar access in the six directions (solarDirections) and,
  // side by side, its points' long-wave views into longWave_.
  void directionsAndViews(float* const* points, int count);
  // The solar access of the batch's points in the six directions, its
  // short-wave added to their energies; a point it fails is marked failed.
  void solarDirections(float* const* points, int count);

  // Per point of a batch: whether it failed, its energies and its results
  // (laid out as cmf_nrjs_vect and cmf_res_vect); per point and direction
  // (6 k + direction), its long-wave view.
  std::vector<char> failed_;
  std::vector<std::vector<float>> nrjs_, res_;
  std::vector<LongWaveView> longWave_;
  // Set when the batch's first mask is made (see directionsAndViews).
  std::atomic<bool> masksBegun_{false};
};

// Points a batch holds (see Confort::pointsAtOnce): the solar access'.
constexpr int kComfortPointsAtOnce = kSolarPointsAtOnce;

// Metabolic rate of the person, met (58 W/m2 each).
extern float MetabolicRate;
// Emissivity of the sky for the long-wave it sends down.
extern float SkyEmissivity;
// The point's hourly energies, W/m2: per used day, 24 hours of [direct
// short-wave, diffuse and reflected short-wave, long-wave].
extern float* cmf_nrjs_vect;
// The point's results: per used day, 24 hours of the five values.
extern float* cmf_res_vect;
// The hours-detail option as the user had it before a computation forced it on.
extern bool ex_hours;
// The view of the long-wave exchange with the faces.
extern Projection _confort;

// Floats of one day in cmf_nrjs_vect and cmf_res_vect.
constexpr int kComfortNrjDay = 24 * 3;
constexpr int kComfortResDay = 24 * 5;
// Indices of the five values of an hour.
enum {
  kCmfSweatRate = 0,
  kCmfSweatEvaporated = 1,
  kCmfSkinWetness = 2,
  kCmfSensationTemp = 3,
  kCmfMeanRadiantTemp = 4
};

// The sensation temperature is searched from the first bound to the second
// (degrees C): a heat load below the reference person's at the first gives
// the first, one above the load at the second gives the second. A value at
// a bound says "this or beyond", not a temperature found.
constexpr float kComfortSensationLow = 20.0f;
constexpr float kComfortSensationHigh = 60.0f;

// The text of a comfort value (index as in kCmf...) with `decimals`
// decimals. A sensation temperature of the comfort's own results (not a
// difference or a ratio with other results) at a bound of the model reads
// "20.0 or below" or "60.0 or above".
void comfortValueText(int index, float value, bool compared, int decimals, char* text, size_t size);

// Saturation vapour pressure, Pa, at T kelvin: a cubic fit from 0 to about
// 50 degrees C, and below 0 C the Magnus curve scaled to meet it (always
// positive).
float fpsat(float T);

// Exchange of a clothed body with short-wave gains: hcr := hcv + the linear
// radiant coefficient of the body at tcorp; the clothing temperature and the
// flux through the clothing.
void racor_(const int* n, const float* gains, const float* hcv, const float* tcorp, const float* eps,
            const float* fpost, const float* clo, float* hcr, float* tclo, float* flux);
// Exchange of a clothed body with n surrounding surfaces of view factors f and
// temperatures t (the rest at the body's own temperature) and with the air.
void ralar_(const int* n, const float* f, const float* t, const float* ta, const float* tcorp, const float* eps,
            const float* fpost, const float* hcv, const float* clo, float* hcr, float* tclo, float* flux);

// The one-hour model: air temperature ta (degrees C), relative humidity rh
// (percent), wind v (m/s), clothing clo, metabolic rate met, the diffuse and
// reflected short-wave eDif, the direct short-wave eDir and the long-wave
// received eLw (W/m2). out: sweat rate (g/h), sweat evaporated (g/h), skin
// wetness, sensation temperature and mean radiant temperature (degrees C).
//
// Inputs outside what a person outdoors meets are held to its bounds
// (clothing at least 0.05 clo, humidity 0..100 %, wind 0..40 m/s, air
// -50..60 degrees C, energies not negative) so that no output is ever
// NaN or infinite; an hour without long-wave gets the air's own radiation.
void comfortProcess(float ta, float rh, float v, float clo, float met, float eDif, float eDir, float eLw,
                    float* out);

// Adds the weighted long-wave received facing `normal` from the sky and the
// scene's faces to every used day's sunlit hours. With reuseCounts the face
// pixel counters of the solar access' reflection pass are used as they stand.
void cmf_calculer_jours_lw(Groupe* scene, float* point, float* normal, bool reuseCounts, float weight);
// Adds the weighted hourly short-wave of the solar access' last point.
void cmf_add_face_nrj(float weight);
