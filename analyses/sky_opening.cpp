// Sky opening, computed by drawing the scene in the isoaire projection
// around each sample point and counting the covered pixels of the disc.
#include "analyses/sky_opening.h"

#include <FL/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analyses/element.h"
#include "core/gui_services.h"
#include "core/options.h"
#include "model/gl_compute.h"
#include "model/gl_draw.h"
#include "model/gl_draw_spherical.h"
#include "model/scene.h"
#include "toolkit/daz_text.h"

// Computed from the ray's value at load time (ComputingRay is a constant
// initialised before any code runs); the 5.9 pixels account for the disc's
// rasterised rim.
const float surf_tot =
    static_cast<float>(static_cast<double>(ComputingRay * ComputingRay) * 3.1415926 - 5.9);

Projection _morpho = {kProjIsoaire, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0, 0, 0, 100.0f, 0.0f, 0.0f, 0.0f};

float _ovdc_res = 0.0f;

void morphoAround(const float* point, bool up, float ray, bool hidden) {
  _morpho.code = kProjIsoaire;
  _morpho.pv[0] = point[0];
  _morpho.pv[1] = point[1];
  _morpho.pv[2] = point[2] + kEyeHeight;
  _morpho.target[0] = point[0];
  _morpho.target[1] = point[1];
  _morpho.target[2] = _morpho.pv[2] + (up ? 1.0f : -1.0f);
  _morpho.hidden = hidden ? 1 : 0;
  _morpho.shading = 0;
  _morpho.xray = 0;
  _morpho.scale = ray;
  _morpho.panX = 0.0f;
  _morpho.panY = 0.0f;
  _morpho.distance = 0.0f;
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

// ---- Faces hidden behind the walls around the point ----
//
// Seen from a street point, most of a city lies behind the walls around it,
// and only the covered pixels count here: a face that lies wholly inside
// what a drawn wall covers changes no pixel and is not drawn. The walls used
// are vertical rectangles whose bottom lies at or below the eye: over its
// azimuths, such a wall covers everything from below the horizon up to its
// top edge. A skyline by azimuth sector keeps the lowest top elevation of
// the best wall over each whole sector (as a slope: height over distance),
// and the second best, so that the wall that sets a sector is never hidden
// by itself: a wall is skipped only for another wall, which is then drawn.
// A face is skipped when its box lies, by azimuth, within sectors whose
// skyline is above the box's highest possible slope, and wholly above the
// eye: a face that reaches the horizon fills the rim with arcs of its own,
// which the walls' arcs do not quite cover, so skipping it would change the
// count by a few pixels.

constexpr int kSectors = 720;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kSector = kTwoPi / kSectors;

struct Skyline {
  double best[kSectors];
  double second[kSectors];
  int owner[kSectors];
};

double azimuth(double dx, double dy) {
  const double a = std::atan2(dy, dx);
  return a < 0 ? a + kTwoPi : a;
}

// The footprint ends and top of a vertical rectangle with horizontal top and
// bottom edges; false for any other face.
bool wallOf(const Contour& f, double* p, double* q) {
  if (f.count != 5 || std::fabs(f.plane[2]) > 1e-4f) return false;
  const float zlo = f.box[2], zhi = f.box[5];
  if (zhi <= zlo) return false;
  int ends = 0;
  for (int k = 0; k < 4; ++k) {
    const float* v = f.points + 3 * k;
    if (v[2] != zlo && v[2] != zhi) return false;
    const double x = v[0], y = v[1];
    if (ends == 0 || (ends == 1 && (x != p[0] || y != p[1]))) {
      double* e = ends == 0 ? p : q;
      e[0] = x;
      e[1] = y;
      ++ends;
    } else if ((x != p[0] || y != p[1]) && (x != q[0] || y != q[1])) {
      return false;
    }
  }
  return ends == 2;
}

// The sectors a wall covers whole, with the lowest slope of its top over each.
void addWall(Skyline* sky, int face, const double* eye, const double* p, const double* q, double top) {
  const double px = p[0] - eye[0], py = p[1] - eye[1], qx = q[0] - eye[0], qy = q[1] - eye[1];
  const double cross = px * qy - py * qx;
  const double length = std::hypot(qx - px, qy - py);
  if (length <= 0) return;
  const double distance = std::fabs(cross) / length;  // from the eye to the wall's line
  if (distance < 1e-3) return;
  // From a to b counterclockwise, less than half a turn.
  double a = azimuth(px, py), b = azimuth(qx, qy);
  if (cross < 0) std::swap(a, b);
  if (b < a) b += kTwoPi;
  // The foot of the perpendicular from the eye, for the slope along a ray.
  const double t = -(px * (qx - px) + py * (qy - py)) / (length * length);
  const double normal = azimuth(px + t * (qx - px), py + t * (qy - py));
  const double rise = top - eye[2];
  const int first = static_cast<int>(std::ceil(a / kSector - 1e-9));
  const int last = static_cast<int>(std::floor(b / kSector + 1e-9)) - 1;
  for (int s = first; s <= last; ++s) {
    const double slope = rise * std::min(std::cos(s * kSector - normal), std::cos((s + 1) * kSector - normal)) /
                         distance;
    const int k = s % kSectors;
    if (slope > sky->best[k]) {
      sky->second[k] = sky->best[k];
      sky->best[k] = slope;
      sky->owner[k] = face;
    } else if (slope > sky->second[k]) {
      sky->second[k] = slope;
    }
  }
}

void buildSkyline(Skyline* sky, const Groupe* scene, const double* eye) {
  for (int k = 0; k < kSectors; ++k) {
    sky->best[k] = sky->second[k] = -HUGE_VAL;
    sky->owner[k] = -1;
  }
  double p[2], q[2];
  for (int i = 0; i < scene->nbContours; ++i) {
    const Contour& f = scene->contours[i];
    if (f.box[2] <= eye[2] && f.box[5] > eye[2] && wallOf(f, p, q)) addWall(sky, i, eye, p, q, f.box[5]);
  }
}

// True when the face lies wholly inside what other, drawn walls cover.
bool hiddenBehindWalls(const Skyline& sky, const Contour& f, int face, const double* eye) {
  const double x0 = f.box[0] - eye[0], y0 = f.box[1] - eye[1], x1 = f.box[3] - eye[0], y1 = f.box[4] - eye[1];
  const double dx = x0 > 0 ? x0 : x1 < 0 ? -x1 : 0, dy = y0 > 0 ? y0 : y1 < 0 ? -y1 : 0;
  const double nearest = std::hypot(dx, dy);
  if (nearest < 1e-3) return false;  // the eye stands over the box
  if (f.box[2] <= eye[2]) return false;  // the face reaches the horizon
  const double slope = (f.box[5] - eye[2]) / nearest;
  // The box's azimuths: within a half turn of the direction to its middle.
  const double middle = azimuth((x0 + x1) / 2, (y0 + y1) / 2);
  double lo = 0, hi = 0;
  const double xs[2] = {x0, x1}, ys[2] = {y0, y1};
  for (double x : xs)
    for (double y : ys) {
      double d = azimuth(x, y) - middle;
      if (d > kTwoPi / 2) d -= kTwoPi;
      if (d < -kTwoPi / 2) d += kTwoPi;
      lo = std::min(lo, d);
      hi = std::max(hi, d);
    }
  const int first = static_cast<int>(std::floor((middle + lo) / kSector));
  const int last = static_cast<int>(std::floor((middle + hi) / kSector));
  for (int s = first; s <= last; ++s) {
    const int k = ((s % kSectors) + kSectors) % kSectors;
    const double above = sky.owner[k] == face ? sky.second[k] : sky.best[k];
    if (!(slope < above)) return false;
  }
  return true;
}

}  // namespace

SkyOpening::SkyOpening() : Analysis(kSkyOpening) {}

const char* SkyOpening::acronyme() { return "SO"; }

void SkyOpening::computeOnePoint(float* point) {
  _ovdc_res = kElementNoValue;
  if (!point) return;
  const float r = ComputingRay;
  morphoAround(point, true, r, false);
  bqInitSpherProjection(&_morpho);
  const int n = glBeginComputingSquare(r, 0.0f, 0.0f, 0.0f);
  if (n < 0) return;
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  if (groupe) {
    static Skyline sky;
    const double eye[3] = {_morpho.pv[0], _morpho.pv[1], _morpho.pv[2]};
    buildSkyline(&sky, groupe, eye);
    for (int i = 0; i < groupe->nbContours; i++)
      if (!hiddenBehindWalls(sky, groupe->contours[i], i, eye)) glComputeFillContour(&groupe->contours[i]);
  }
  const float* pixels = glReadComputingSquare(n, GL_RGB, 0);
  if (!pixels) return;
  double covered = 0.0;
  for (long i = 0; i < static_cast<long>(n) * n; i++) covered += pixels[3 * i];
  float opening = static_cast<float>((surf_tot - covered) / surf_tot);
  if (opening < 0.001f) opening = 0.0f;
  _ovdc_res = opening;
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
  PointElement::resShowPoint(values, x + 2, y);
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
