// Sky opening, computed by drawing the scene in the isoaire projection
// around each sample point and counting the covered pixels of the disc.
#include "analyses/sky_opening.h"

#include <FL/gl.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "analyses/element.h"
#include "core/gui_services.h"
#include "core/options.h"
#include "model/compute_threads.h"
#include "model/cover_culling.h"
#include "model/fill_coverage.h"
#include "model/gl_compute.h"
#include "model/gl_draw.h"
#include "model/gl_draw_spherical.h"
#include "model/projection.h"
#include "model/scene.h"
#include "toolkit/daz_text.h"

// Computed from the ray's value at load time (ComputingRay is a constant
// initialised before any code runs); the 5.9 pixels account for the disc's
// rasterised rim.
const float surf_tot =
    static_cast<float>(static_cast<double>(ComputingRay * ComputingRay) * 3.1415926 - 5.9);

Projection _morpho = {kProjIsoaire, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0, 0, 0, 100.0f, 0.0f, 0.0f, 0.0f};

float _ovdc_res = 0.0f;

Projection morphoProjection(const float* point, bool up, float ray, bool hidden) {
  Projection p = _morpho;
  p.code = kProjIsoaire;
  p.pv[0] = point[0];
  p.pv[1] = point[1];
  p.pv[2] = point[2] + kEyeHeight;
  p.target[0] = point[0];
  p.target[1] = point[1];
  p.target[2] = p.pv[2] + (up ? 1.0f : -1.0f);
  p.hidden = hidden ? 1 : 0;
  p.shading = 0;
  p.xray = 0;
  p.scale = ray;
  p.panX = 0.0f;
  p.panY = 0.0f;
  p.distance = 0.0f;
  return p;
}

void morphoAround(const float* point, bool up, float ray, bool hidden) {
  _morpho = morphoProjection(point, up, ray, hidden);
}

void formatRoundedPercent(float value, char* text) {
  // A damaged results file can hold anything: what no int holds is shown as
  // no value.
  const double rounded = value < 0.0f ? double(value) - 0.5 : double(value) + 0.5;
  if (!std::isfinite(rounded) || rounded <= double(INT_MIN) - 1.0 || rounded >= double(INT_MAX) + 1.0) {
    sprintf(text, "-");
    return;
  }
  sprintf(text, "%i", static_cast<int>(rounded));
}

namespace {

void colorOption(int index) {
  const float* c = bqOptionsList[index].farray;
  if (c) glColor4f(c[0], c[1], c[2], 1.0f);
}

}  // namespace

SkyOpening::SkyOpening() : Analysis(kSkyOpening) {
  std::fill(results_, results_ + kSkyPointsAtOnce, kElementNoValue);
}

const char* SkyOpening::acronyme() { return "SO"; }

void SkyOpening::computeOnePoint(float* point) {
  computePoints(&point, 1);
  takeResult(0);
}

int SkyOpening::pointsAtOnce() {
  if (!(secondsPerPoint_ > 0)) return kSkyFirstBatch;
  const double groups = kSkyBatchSeconds / (secondsPerPoint_ * kSkyFirstBatch);
  return kSkyFirstBatch * static_cast<int>(std::clamp(groups, 1.0, double(kSkyPointsAtOnce / kSkyFirstBatch)));
}

void SkyOpening::computePoints(float* const* points, int count) {
  const auto start = std::chrono::steady_clock::now();
  count = std::clamp(count, 0, kSkyPointsAtOnce);
  for (int k = 0; k < count; k++) results_[k] = kElementNoValue;
  int first = 0;
  while (first < count && !points[first]) first++;
  if (first == count) return;
  const float r = ComputingRay;
  const int n = static_cast<int>(2 * r);
  // The pixels inside the rim are found once, by drawing the rim; the
  // points themselves are not drawn.
  morphoAround(points[first], true, r, false);
  bqInitSpherProjection(&_morpho);
  const int* inside = glInsideRimSpans(r);
  if (!inside || !glCoveringReady(groupe)) return;
  // Each point's faces are projected, culled, cut into triangles and filled
  // on a thread of the pool, pixel for pixel as GL would fill them. Only
  // the covered pixels count, not which face covers them: faces that nearer
  // walls hide are left out, and faces that cross the horizon are joined
  // outside the rim, with far fewer points than along it; only the pixels
  // inside the rim are counted.
  Groupe* scene = groupe;
  bqComputeInParallel(count, [&](int k) {
    if (!points[k]) return;
    FillWork& work = threadFillWork();
    work.fills.clear();
    const Projection p = morphoProjection(points[k], true, r, false);
    bqInitSpherProjection(&p);
    glRecordFills(&work.fills, r);
    // The pixels inside the rim are covered as the faces are filled,
    // nearest first: far faces that could only fall on covered pixels are
    // left out unprojected (most of a dense city's far slivers).
    work.mask.start(&work.fills, r, inside);
    bqJoinHorizonOutside(true);
    glComputeFillCovering(scene, nullptr, true, false, nullptr, &work.mask);
    bqJoinHorizonOutside(false);
    glRecordFills(nullptr, r);
    work.mask.catchUp();
    const double covered = glSumInsideRim(work.mask.pixels(), n, n, inside);
    float opening = static_cast<float>((surf_tot - covered) / surf_tot);
    if (opening < 0.001f) opening = 0.0f;
    results_[k] = opening;
  });
  secondsPerPoint_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / count;
}

void SkyOpening::takeResult(int k) {
  _ovdc_res = k >= 0 && k < kSkyPointsAtOnce ? results_[k] : kElementNoValue;
}

void SkyOpening::writePointResult(FILE* file) {
  if (_ovdc_res != kElementNoValue) _ovdc_res *= 100.0f;
  fwrite(&_ovdc_res, sizeof(float), 1, file);
}

float SkyOpening::readPointResult(FILE* file) {
  if (fread(&_ovdc_res, sizeof(float), 1, file) != 1) _ovdc_res = kElementNoValue;
  return _ovdc_res;
}

void SkyOpening::readCompletePointResult(FILE* file, float* values, bool) {
  if (fread(values, sizeof(float), 1, file) != 1) values[0] = kElementNoValue;
}

void SkyOpening::exportHeader(FILE* file) { fputs("# X\tY\tZ\tSky Opening", file); }

void SkyOpening::exportCompletePointResult(FILE* file, float* values, bool) {
  fprintf(file, "\t%.1f", values[0]);
}

void SkyOpening::resultsTitle(char* text, int elementType) {
  strcpy(text, elementType == kElementPoints ? ">>" : "Sky Opening [ % ]");
}

void SkyOpening::drawPointHeader(int x, int y) {
  daz_string_font(1, 12, 0, -1.0f);
  daz_string_draw("Point(s)", 0, static_cast<float>(x + 30), static_cast<float>(y), 0.0f);
  daz_string_draw("Sky O. [%]", 0, static_cast<float>(x + 200), static_cast<float>(y), 0.0f);
}

int SkyOpening::drawPointResult(PointElement* element, int x, int y, int w, int h, float* values) {
  if (!element || !values) return y;
  PointElement::resShowPoint(values, x + 10, y);
  char text[64];
  formatValue(values[3], text);
  daz_string_font(0, 12, 0, -1.0f);
  colorOption(values[3] < 0.0f ? kHiliteColor : kTextColor);
  daz_string_draw(text, 0, static_cast<float>(x + 200), static_cast<float>(y), 0.0f);
  if (element->pointOn() == 0) return y;

  // The scene as the point sees it, drawn beside the row.
  morphoAround(values, true, 100.0f, false);
  _morpho.panX = static_cast<float>(-w / 2 + 110);
  _morpho.panY = static_cast<float>(-h / 2 + y - 120 - point_results_dy);
  morphoDraw(groupe, w, h);
  return y - 240;
}

void morphoDraw(Groupe* groupe, int w, int h) {
  glPushAttrib(GL_VIEWPORT_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_POLYGON_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glProjectionToGL(groupe, &_morpho, w, h, 0, 0);
  glProjeteGroupe(groupe, &_morpho, true);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

int SkyOpening::pointResultSize() { return 1; }

void SkyOpening::formatValue(float value, char* text) {
  if (bqOptionsList[kCompareInPercent].ivalue)
    formatRoundedPercent(value, text);
  else
    sprintf(text, "%.1f", value);
}

float SkyOpening::clearSiteValue() { return 100.0f; }

void SkyOpening::clearSiteCompleteValues(float* values) {
  if (values) values[0] = 100.0f;
}

float SkyOpening::promePointValue(int index, float* values) {
  return values ? values[(1 + 3) * index + 3] : 0.0f;
}
