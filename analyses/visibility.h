// Visibility ("VS", key 142): how much of the user's selected faces a point
// sees. Around each point the scene is drawn in the isoaire projection
// looking up (and, with option kVisibiliteAllAround, down too): the selected
// faces alone give the area they would cover unobstructed, and the whole
// scene drawn in face-index colours gives what each face really covers.
// Relative rate: the visible area of the selected faces over their
// unobstructed area; absolute rate: over the area of every face seen.
//
// Its results file lists the selected faces (extra data), and a run resumes
// only while they are all still selected. Reading that list never changes
// the user's selection.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "analyses/analysis.h"
#include "model/fill_coverage.h"
#include "model/gl_compute.h"

// Relative and absolute rates of the last point: fractions after
// computeOnePoint, percents after writePointResult or a read.
extern float _vis_res[2];

// The heights the selected faces of a scene span: the lowest bottom and the
// highest top of their boxes (none when no face is selected).
struct VisibilitySelectedHeights {
  bool any = false;
  float low = 0, high = 0;
  // Widened to hold the heights from `bottom` to `top`.
  void take(float bottom, float top) {
    low = any ? std::min(low, bottom) : bottom;
    high = any ? std::max(high, top) : top;
    any = true;
  }
};

// One view of a point as a batch computes it: the selected faces' fills and
// the pixels they cover (kept from their walk for the view's index
// painting), what they cover within the horizon, and the pixels of each
// face the view shows (face, pixels).
struct VisibilityView {
  ComputedFills fills;
  CoverageMask mask;
  double covered = 0.0;
  std::vector<std::pair<int, int>> faces;
};

class Visibility : public Analysis {
 public:
  Visibility();

  const char* acronyme() override;
  // False (with a warning) when no face of the scene is selected.
  bool initCalcul() override;
  void endCalcul() override;
  bool readExtraData(FILE* file) override;
  void writeExtraData(FILE* file) override;
  bool matchExtraData(FILE* file, bool resuming) override;
  bool probeMatch(FILE* file, long* recordBytes) override;
  void computeOnePoint(float* point) override;
  // Points are computed kVisibilityFirstBatch at a time, then as many as
  // take about kVisibilityBatchSeconds, up to kVisibilityPointsAtOnce; each
  // view of a point on a thread of the pool that makes, fills and counts it
  // without drawing it.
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

 private:
  int viewsPerPoint();
  int viewsPerFrame();
  // The rates of the point whose faces' counters were just counted.
  void rates(double unobstructed);

  std::vector<std::array<float, 2>> kept_;
  // Of the run's scene, found as it starts: the selection stays as it is
  // while the run goes on.
  VisibilitySelectedHeights heights_;
  // Each view of a batch's points, kept between batches of a run.
  std::vector<VisibilityView> views_;
  // Wall seconds a point of the last batch took; 0 before the run's first.
  double secondsPerPoint_ = 0;
};

// Points a batch holds (see Visibility::pointsAtOnce). The first batch of a
// run: its 64 views keep eight threads busy over several rounds, yet it
// ends within a fraction of a second on two cores on a city of 100,000
// faces. Later batches: as many points as took about kVisibilityBatchSeconds
// in the last one, so that a run still stops at once when asked, up to
// kVisibilityPointsAtOnce.
constexpr int kVisibilityFirstBatch = 32;
constexpr int kVisibilityPointsAtOnce = 96;
constexpr double kVisibilityBatchSeconds = 0.1;

// A selected face seen by this many pixels or fewer counts as unseen.
constexpr int kVisibilityMinPixels = 10;

// Faces a part holds where the selected faces' heights are found in parts
// side by side on the pool's threads.
constexpr int kVisibilityFacesAPart = 8192;

// Found on the pool's threads: not to be called from a job of the pool.
VisibilitySelectedHeights visibilitySelectedHeights(const Groupe* scene);

// Whether the culled walk of the selected faces in the current view (set
// with bqInitSpherProjection) may fill any pixel: a view looking straight
// up leaves out every face wholly below the eye's height, and one looking
// straight down every face wholly above it. False only when it surely
// fills none, its mask known beforehand.
bool visibilitySelectedMayFill(const VisibilitySelectedHeights& heights);
