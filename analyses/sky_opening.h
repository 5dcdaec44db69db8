// Sky opening ("SO", key 140): the share of the sky hemisphere that the scene
// leaves open above a point. The scene is drawn around the point in the
// isoaire projection, which keeps areas: a part of the sky covers the same
// share of the horizon disc as of the hemisphere's solid angle, so the open
// share of the disc is the open share of the hemisphere (plain solid angle,
// not weighted by the cosine of the zenith angle).
//
// Also here, shared with visibility and view lengths: the disc's pixel area
// and the fisheye projection record of the three analyses.
#pragma once

#include <cstdio>

#include "analyses/analysis.h"
#include "model/gl_compute.h"
#include "model/projection.h"

class Groupe;

// Pixel area of the computing disc: ComputingRay squared times pi, less 5.9
// (31410.025 for a ray of 100); fixed when the program loads.
extern const float surf_tot;

// The fisheye projection of sky opening, visibility and view lengths, for
// computing and for the point panels.
extern Projection _morpho;

// The eye stands this high above the sample point; the view looks 1.0 up
// (or down) from it.
constexpr float kEyeHeight = 1.6f;

// Fills _morpho: isoaire, eye above the point, looking up (or down), the
// given ray, no pan, hidden flag as given.
void morphoAround(const float* point, bool up, float ray, bool hidden);
// The same projection, returned rather than made _morpho.
Projection morphoProjection(const float* point, bool up, float ray, bool hidden);

// Draws the scene in _morpho (pan included) into a view of w by h pixels, for
// the point panels; the caller's GL state and matrices are left as they were.
void morphoDraw(Groupe* groupe, int w, int h);

// The sky opening of the last point computed or read: a fraction 0..1 after
// computeOnePoint, percent after writePointResult or a read (-999999 for a
// point that could not be computed or read).
extern float _ovdc_res;

// Points are counted side by side on the pool's threads, which make, fill
// and count each point's faces without drawing them: a first batch of
// kSkyFirstBatch, then as many such groups a batch as take about
// kSkyBatchSeconds, up to kSkyPointsAtOnce, so that a run still stops at
// once when asked.
constexpr int kSkyFirstBatch = 6;
constexpr int kSkyPointsAtOnce = 96;
constexpr double kSkyBatchSeconds = 0.1;

class SkyOpening : public Analysis {
 public:
  SkyOpening();

  const char* acronyme() override;
  void computeOnePoint(float* point) override;
  // kSkyFirstBatch points, then as many groups of them as take about
  // kSkyBatchSeconds; their faces are projected, culled, filled and counted
  // on the pool's threads.
  int pointsAtOnce() override;
  void computePoints(float* const* points, int count) override;
  void takeResult(int k) override;
  void writePointResult(FILE* file) override;
  float readPointResult(FILE* file) override;
  void readCompletePointResult(FILE* file, float* values, bool forExport) override;
  void exportHeader(FILE* file) override;
  void exportCompletePointResult(FILE* file, float* values, bool last) override;
  void resultsTitle(char* text, int elementType) override;
  void drawPointHeader(int x, int y) override;
  int drawPointResult(PointElement* element, int x, int y, int w, int h, float* values) override;
  int pointResultSize() override;
  void formatValue(float value, char* text) override;
  float clearSiteValue() override;
  // A clear site is wholly open: 100 %, as clearSiteValue.
  void clearSiteCompleteValues(float* values) override;
  float promePointValue(int index, float* values) override;

 private:
  // Seconds a point took in the last batch; 0 before the first.
  double secondsPerPoint_ = 0;
  float results_[kSkyPointsAtOnce];
};

// Shared by the three analyses: a value printed as the results views print
// percentages (rounded half away from zero, "%i").
void formatRoundedPercent(float value, char* text);
