#include "model/projection.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/options.h"
#include "model/geometry.h"
#include "toolkit/daz_draw.h"

// ---- Records and module state ----

const Projection default_projections[8] = {
    {kProjParallel, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, 1.0f, 0, 0, 0},
    {kProjPerspective, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, 1.0f, 0, 0, 0},
    {kProjIsoaire, {0, 0, 0}, {0, 0, 1.0f}, 0, 0, 0, 200.0f, 0, 0, 0},
    {kProjStereographic, {0, 0, 0}, {0, 0, 1.0f}, 0, 0, 0, 200.0f, 0, 0, 0},
    {kProjEquidistant, {0, 0, 0}, {0, 0, 1.0f}, 0, 0, 0, 200.0f, 0, 0, 0},
    {kProjOrthogonal, {0, 0, 0}, {0, 0, 1.0f}, 0, 0, 0, 200.0f, 0, 0, 0},
    {kProjSolarPaths, {0, 0, 0}, {0, 0, 1.0f}, 0, 0, 0, 200.0f, 0, 0, 0},
    {0, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, 0, 0, 0, 0},
};

float Zenith[3] = {0, 0, 1};
float Origine[3] = {0, 0, 0};

// The first thread's buffers; computing threads take their own
// (bqOwnProjectionBuffers).
float bqFirstProjStack[kProjStackFloats];
uint16_t bqFirstPolyAux2D[kProjMaxInput];


namespace {

constexpr float kDegToRad = 0.0174532f;

// x axis, y axis, z axis (the viewing direction).
BQ_THREAD_LOCAL float gAxes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
float* axisX() { return gAxes; }
float* axisY() { return gAxes + 3; }
float* axisZ() { return gAxes + 6; }
BQ_THREAD_LOCAL float gPv[3] = {0, 0, 0};
BQ_THREAD_LOCAL float gCentreX = 0, gCentreY = 0;
BQ_THREAD_LOCAL bqSphereMap gMap = ISOsphere2plan;

// Fill count of bqPROJSTACK in floats. Kept in an int and checked against the
// buffer's size: a 16-bit count would wrap past 32,767 and index backwards.
BQ_THREAD_LOCAL int gFill = 0;
BQ_THREAD_LOCAL bool gFullReported = false;
// The rim points an outside join passes by: what the ring would cover of the
// rim, for the tests of faces that cover no pixel.
BQ_THREAD_LOCAL float gJoinBox[4] = {1, 0, 1, 0};
BQ_THREAD_LOCAL const char* gCaller = "SphereArcSegment";

// Arcs are halved at most this deep; the one-pixel test ends far sooner
// except on degenerate input, where this keeps the recursion bounded.
constexpr int kMaxArcDepth = 40;

float optionF(int index) { return bqOptionsList[index].fvalue; }

void startOutput(const char* caller) {
  gFill = 0;
  gJoinBox[0] = gJoinBox[2] = 1;
  gJoinBox[1] = gJoinBox[3] = 0;
  gFullReported = false;
  gCaller = caller;
}

bool stackFull() { return gFill + 2 > kProjStackFloats; }

void push2D(float x, float y) {
  if (stackFull()) {
    if (!gFullReported) {
      std::fprintf(stderr, "\n %s : more than %d projected points, the rest is dropped", gCaller,
                   kProjStackPoints);
      std::fflush(stderr);
      gFullReported = true;
    }
    return;
  }
  bqPROJSTACK[gFill++] = x;
  bqPROJSTACK[gFill++] = y;
}

void cross(const float* a, const float* b, float* out) {
  float x = a[1] * b[2] - a[2] * b[1];
  float y = a[2] * b[0] - a[0] * b[2];
  float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

void set3(float* v, float x, float y, float z) {
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

// x axis = unit(z axis x Zenith), y axis = x axis x z axis; straight up or
// down the x axis is east and y points so that the view is not mirrored.
void axesAroundZ() {
  float c[3];
  cross(axisZ(), Zenith, c);
  if (std::fabs(c[0]) <= 0.001f && std::fabs(c[1]) <= 0.001f && std::fabs(c[2]) <= 0.001f) {
    set3(axisX(), 1, 0, 0);
    set3(axisY(), 0, axisZ()[2] > 0 ? -1.f : 1.f, 0);
    return;
  }
  Norme(c, axisX());
  cross(axisX(), axisZ(), axisY());
}

// ---- The horizon ----
//
// When asked (counts that leave out hidden faces: coverage and the per-face
// counts of visibility), arcs of the horizon are drawn through fixed points,
// one every degree of azimuth, that every face shares, and the points where
// edges cross the horizon are put on that same polygon. The rim that faces
// cover together is then one polygon however they divide it: a face whose
// stretch of the rim a nearer face covers adds no pixel there, and leaving
// it out changes no count. (Arcs cut where each face's own ends fall leave
// slivers between their chords and the circle, through which faces further
// away show.) The polygon keeps within four thousandths of a pixel of the
// circle at a ray of 100. Never in the orthogonal map, which crowds
// everything within a quarter degree of the horizon into that margin, where
// faces would cross the polygon's chords.
BQ_THREAD_LOCAL bool gRimShared = false;
BQ_THREAD_LOCAL bool gJoinOutside = false;
constexpr int kRimSteps = 360;
float gFirstRim[2 * kRimSteps + 2];
// The thread's rim points: the first thread's here, computing threads' their
// own (bqOwnProjectionBuffers).
BQ_THREAD_LOCAL float* gRim = gFirstRim;
BQ_THREAD_LOCAL float gRimScale = -1;
BQ_THREAD_LOCAL bqSphereMap gRimMap = nullptr;

void rimPolygon() {
  if (gRimScale == _echelle && gRimMap == gMap) return;
  for (int k = 0; k <= kRimSteps; ++k) {
    const double a = 2 * 3.14159265358979323846 * k / kRimSteps;
    const float d[3] = {(float)std::cos(a), (float)std::sin(a), 0};
    float uv[2];
    gMap(d, uv);
    gRim[2 * k] = uv[0] * _echelle;
    gRim[2 * k + 1] = uv[1] * _echelle;
  }
  gRimScale = _echelle;
  gRimMap = gMap;
}

constexpr double kRimStep = 2 * 3.14159265358979323846 / kRimSteps;

// Azimuth of a view direction in rim steps, in [0, kRimSteps).
double rimPosition(const float* v) {
  double t = std::atan2((double)v[1], (double)v[0]) / kRimStep;
  if (t < 0) t += kRimSteps;
  return t >= kRimSteps ? 0 : t;
}

// The image of a point on the horizon (Z = 0): where the rim polygon meets
// the ray of its azimuth (the maps keep azimuths).
bool rimImage(const float* v, float* out) {
  const double h = std::sqrt((double)v[0] * v[0] + (double)v[1] * v[1]);
  if (h < 0.001) return false;
  rimPolygon();
  const double ux = v[0] / h, uy = v[1] / h;
  const int k = (int)rimPosition(v);
  const float* a = gRim + 2 * k;
  const float* b = a + 2;
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  const double den = ux * dy - uy * dx;
  if (den == 0) return false;
  const double s = ((double)a[0] * b[1] - (double)a[1] * b[0]) / den;
  out[0] = (float)(s * ux);
  out[1] = (float)(s * uy);
  return true;
}

bool sharedRim() { return gRimShared && gMap != ORTsphere2plan; }

void image(const float* v, float* out) {
  if (v[2] == 0 && sharedRim() && rimImage(v, out)) return;
  Point3D2Plan(v[0], v[1], v[2], &out[0], &out[1]);
}

void addToJoinBox(const float* p) {
  if (gJoinBox[0] > gJoinBox[1]) {
    gJoinBox[0] = gJoinBox[1] = p[0];
    gJoinBox[2] = gJoinBox[3] = p[1];
    return;
  }
  gJoinBox[0] = std::min(gJoinBox[0], p[0]);
  gJoinBox[1] = std::max(gJoinBox[1], p[0]);
  gJoinBox[2] = std::min(gJoinBox[2], p[1]);
  gJoinBox[3] = std::max(gJoinBox[3], p[1]);
}

// Chords of a circle 1.08 times the rim's radius stay outside the rim when
// their ends are at most 40 degrees apart (cos 20 degrees > 1 / 1.08), by a
// pixel and a half at a ray of 100.
constexpr double kOutsideStep = 40;

// The join between horizon points a and b (azimuths ta and ta + delta, in
// rim steps) outside the rim.
void joinOutside(double ta, double delta) {
  const double radius = kHorizonJoinRadius * std::hypot((double)gRim[0], (double)gRim[1]);
  const int steps = 1 + (int)(std::fabs(delta) / kOutsideStep);
  for (int k = 0; k <= steps; ++k) {
    const double t = (ta + delta * k / steps) * kRimStep;
    push2D((float)(radius * std::cos(t)), (float)(radius * std::sin(t)));
  }
}

// The rim points strictly between horizon points a and b, the shorter way.
void rimBetween(const float* a, const float* b) {
  rimPolygon();
  const double ta = rimPosition(a);
  double delta = rimPosition(b) - ta;
  if (delta > kRimSteps / 2) delta -= kRimSteps;
  if (delta < -kRimSteps / 2) delta += kRimSteps;
  const double tb = ta + delta;
  // Outside, a join costs a point every 40 degrees and two more: short
  // stretches of the rim are cheaper along it.
  const bool outside = gJoinOutside && std::fabs(delta) > 2 + std::fabs(delta) / kOutsideStep;
  auto put = [outside](int j) {
    const float* p = gRim + 2 * (((j % kRimSteps) + kRimSteps) % kRimSteps);
    if (outside)
      addToJoinBox(p);
    else
      push2D(p[0], p[1]);
  };
  if (delta > 0) {
    for (int j = (int)std::floor(ta) + 1; j < tb; ++j) put(j);
  } else {
    for (int j = (int)std::ceil(ta) - 1; j > tb; --j) put(j);
  }
  if (outside) joinOutside(ta, delta);
}

// How near the chords of horizon arcs keep to the arcs, in pixels.
BQ_THREAD_LOCAL float gHorizonTolerance = 1.0f;

// Appends the inner points of the arc a-b (view coordinates) until the chord
// is within a pixel of the projected midpoint (arcs of the horizon: within
// gHorizonTolerance).
void SpheriqueInter(const float* a, const float* b, const float* A, const float* B, int depth) {
  if (stackFull() && gFullReported) return;
  float m[3] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
  if (std::fabs(m[0]) <= 0.001f && std::fabs(m[1]) <= 0.001f && std::fabs(m[2]) <= 0.001f) return;
  float M[2];
  image(m, M);
  const float tolerance = a[2] == 0 && b[2] == 0 ? gHorizonTolerance : 1.0f;
  if (depth >= kMaxArcDepth ||
      (std::fabs((A[0] + B[0]) / 2 - M[0]) < tolerance && std::fabs((A[1] + B[1]) / 2 - M[1]) < tolerance)) {
    push2D(M[0], M[1]);
    return;
  }
  SpheriqueInter(a, m, A, M, depth + 1);
  push2D(M[0], M[1]);
  SpheriqueInter(m, b, M, B, depth + 1);
}

// The point where segment p1-p2 crosses the horizon Z = 0 (their Z differ in sign).
// c may be p1 or p2.
void horizonCut(const float* p1, const float* p2, float* c) {
  float dz = p2[2] - p1[2];
  float x = (p2[2] * p1[0] - p2[0] * p1[2]) / dz;
  float y = (p2[2] * p1[1] - p2[1] * p1[2]) / dz;
  set3(c, x, y, 0);
}

void viewPoint(const float* p, float* v) {
  TransformePoint3D(p, &v[0], &v[1], &v[2]);
  // A point exactly on the horizon counts as below it.
  v[2] -= 0.0001f;
}

}  // namespace

const Projection* bqGetDefaultProjection(int code) {
  for (const Projection* p = default_projections; p->code != 0; ++p)
    if (p->code == code) return p;
  return &default_projections[1];
}

// ---- View changes ----

void bqResetProjection(Projection* p) {
  p->panX = p->panY = 0;
  p->distance = 0;
  if (p->code == kProjParallel || p->code == kProjPerspective) {
    p->pv[0] = 0;
    p->target[0] = 0;
    p->scale = 1.0f;
  }
}

void bqTranslateProjection(Projection* p, float dx, float dy) {
  p->panX += dx;
  p->panY += dy;
}

void bqZoomProjection(Projection* p, float factor) {
  if (p->code == kProjPerspective) {
    p->distance += factor > 1 ? optionF(kDeltaCoord) : -optionF(kDeltaCoord);
    return;
  }
  p->scale *= factor;
  if (p->scale > kProjMaxScale) p->scale = kProjMaxScale;
  if (factor < 1) {
    p->panX *= factor;
    p->panY *= factor;
  }
}

void bqRotateProjection(Projection* p, float h, float v, float d) {
  const float g = optionF(kProjChangeGain);
  const float s = optionF(kDeltaCoord) * g;
  if (p->code == kProjParallel || p->code == kProjPerspective) {
    float z = std::fmod(p->pv[0] + h * optionF(kDeltaAzimut) * g, 360.f);
    if (z < 0) z += 360.f;
    if (z >= 360.f || z == 0) z = 0;  // no 360 from a tiny negative angle, no -0
    p->pv[0] = z;
    float x = p->target[0] - v * optionF(kDeltaHauteur) * g;
    p->target[0] = x < 0 ? 0 : x > 90 ? 90 : x;
    return;
  }
  if (p->code == kProjSolarPaths) {
    p->pv[0] += h * s;
    p->pv[1] += -v * s;
    p->pv[2] += d * s;
    set3(p->target, p->pv[0], p->pv[1], p->pv[2] + 1);
    return;
  }
  if (std::fabs(p->pv[0] - p->target[0]) < 0.005f && std::fabs(p->pv[1] - p->target[1]) < 0.005f) {
    // Looking straight up or down: move without turning.
    p->pv[0] += h * s;
    p->target[0] += h * s;
    float dy = p->target[2] > p->pv[2] ? v * s : -v * s;
    p->pv[1] += dy;
    p->target[1] += dy;
    p->pv[2] += d * s;
    p->target[2] += d * s;
    return;
  }
  float w[3] = {p->target[0] - p->pv[0], p->target[1] - p->pv[1], p->target[2] - p->pv[2]};
  float a = std::atan2(w[1], w[0]);
  float e = HauteurPoint(w);
  a -= h * optionF(kDeltaAzimut) * kDegToRad * g;
  float u[3];
  Spherique2Cartesien(a, e, u);
  p->pv[0] += -v * s * u[0];
  p->pv[1] += -v * s * u[1];
  p->pv[2] += d * s;
  set3(p->target, p->pv[0] + u[0], p->pv[1] + u[1], p->target[2] + d * s);
}

// ---- Parallel views ----

void bqInitParaProjection(const Projection* p) {
  bqSetOrthoParameters(p->panX, p->panY, p->target[0], p->pv[0], p->scale);
}

void bqSetOrthoParameters(float cx, float cy, float xrot, float zrot, float scale) {
  if (std::fabs(xrot) < 0.1f) {
    float a = zrot * kDegToRad;
    set3(axisX(), std::cos(a), -std::sin(a), 0);
    set3(axisY(), std::sin(a), std::cos(a), 0);
    set3(axisZ(), 0, 0, -1);
  } else {
    float b = xrot * kDegToRad, a = (270 - zrot) * kDegToRad;
    float z[3] = {-std::sin(b) * std::cos(a), -std::sin(b) * std::sin(a), -std::cos(b)};
    Norme(z, axisZ());
    axesAroundZ();
  }
  _echelle = scale;
  gCentreX = cx;
  gCentreY = cy;
  set3(gPv, 0, 0, 0);
  bqSetParaObservateur(cx, cy, Observateur);
}

void bqSetParaObservateur(float sx, float sy, float* out) {
  bqPointEcranToMonde(sx, sy, out, 0);
  for (int k = 0; k < 3; ++k) out[k] -= 1e9f * axisZ()[k];
}

void TransformePoint3D(const float* p, float* X, float* Y, float* Z) {
  float d[3] = {p[0] - gPv[0], p[1] - gPv[1], p[2] - gPv[2]};
  *X = d[0] * axisX()[0] + d[1] * axisX()[1] + d[2] * axisX()[2];
  *Y = d[0] * axisY()[0] + d[1] * axisY()[1] + d[2] * axisY()[2];
  *Z = d[0] * axisZ()[0] + d[1] * axisZ()[1] + d[2] * axisZ()[2];
}

void bqPointMondeToEcran(const float* p, float* sx, float* sy) {
  float X, Y, Z;
  TransformePoint3D(p, &X, &Y, &Z);
  *sx = _echelle * X + gCentreX;
  *sy = _echelle * Y + gCentreY;
}

void bqPointEcranToMonde(float sx, float sy, float* out, float value) {
  // A zero scale has no inverse: every screen point is the centre.
  float u = _echelle != 0 ? (sx - gCentreX) / _echelle : 0;
  float v = _echelle != 0 ? (sy - gCentreY) / _echelle : 0;
  // Depth along the view axis so that the dominant world coordinate equals value.
  float w = 0;
  if (std::fabs(axisZ()[2]) >= 0.001f)
    w = (value - u * axisX()[2] - v * axisY()[2] - gPv[2]) / axisZ()[2];
  else if (std::fabs(axisZ()[1]) >= 0.001f)
    w = (value - u * axisX()[1] - v * axisY()[1] - gPv[1]) / axisZ()[1];
  else if (std::fabs(axisZ()[0]) > 0.001f)
    w = (value - u * axisX()[0] - v * axisY()[0] - gPv[0]) / axisZ()[0];
  for (int k = 0; k < 3; ++k) out[k] = gPv[k] + u * axisX()[k] + v * axisY()[k] + w * axisZ()[k];
}

const float* bqGetProjectionAxes() { return gAxes; }

bqSphereMap bqGetSphereMap() { return gMap; }

void bqShareHorizonRim(bool shared) { gRimShared = shared; }

void bqJoinHorizonOutside(bool outside) { gJoinOutside = outside; }

void bqHorizonArcTolerance(float pixels) { gHorizonTolerance = pixels > 0 ? pixels : 1.0f; }

bool bqHorizonJoinedOutside() { return gJoinOutside && sharedRim(); }

const float* bqHorizonRim(int* count) {
  rimPolygon();
  if (count) *count = kRimSteps + 1;
  return gRim;
}

const float* bqHorizonJoinBox() { return gJoinBox; }

// ---- Spherical views ----

void bqInitSpherProjection(const Projection* p) {
  _echelle = p->scale;
  std::memcpy(gPv, p->pv, sizeof gPv);
  std::memcpy(Observateur, p->pv, sizeof Observateur);
  if (p->code == kProjSolarPaths) {
    set3(axisX(), 1, 0, 0);
    set3(axisY(), 0, 1, 0);
    set3(axisZ(), 0, 0, 1);
    gMap = STEsphere2plan;
    return;
  }
  float z[3] = {p->target[0] - p->pv[0], p->target[1] - p->pv[1], p->target[2] - p->pv[2]};
  if (std::fabs(z[0]) < 0.005f && std::fabs(z[1]) < 0.005f && std::fabs(z[2]) < 0.005f) z[2] = 1;
  if (!Norme(z, axisZ())) set3(axisZ(), 0, 0, 1);
  axesAroundZ();
  switch (p->code) {
    case kProjIsoaire: gMap = ISOsphere2plan; break;
    case kProjStereographic: gMap = STEsphere2plan; break;
    case kProjEquidistant: gMap = EQUsphere2plan; break;
    case kProjOrthogonal: gMap = ORTsphere2plan; break;
    default: break;
  }
}

void STEsphere2plan(const float* d, float* uv) {
  uv[0] = d[0] / (d[2] + 1.00001f);
  uv[1] = d[1] / (d[2] + 1.00001f);
}

void ORTsphere2plan(const float* d, float* uv) {
  uv[0] = d[0];
  uv[1] = d[1];
}

void EQUsphere2plan(const float* d, float* uv) {
  float rho = std::sqrt(d[0] * d[0] + d[1] * d[1]);
  if (rho < 0.001f) {
    uv[0] = uv[1] = 0;
    return;
  }
  // Rounding can put a unit vector's z a hair beyond 1.
  float z = d[2] > 1 ? 1 : d[2] < -1 ? -1 : d[2];
  float k = std::acos(z) / (rho * 1.5707964f);
  uv[0] = d[0] * k;
  uv[1] = d[1] * k;
}

void ISOsphere2plan(const float* d, float* uv) {
  float rho = std::sqrt(d[0] * d[0] + d[1] * d[1]);
  if (rho < 0.001f) {
    uv[0] = uv[1] = 0;
    return;
  }
  float k = std::sqrt(d[2] < 1 ? 1 - d[2] : 0.f) / rho;
  uv[0] = d[0] * k;
  uv[1] = d[1] * k;
}

bool Point3D2Plan(float X, float Y, float Z, float* x, float* y) {
  float r = std::sqrt(X * X + Y * Y + Z * Z);
  if (r < 0.001f) {
    *x = *y = 0;
    return false;
  }
  float d[3] = {X / r, Y / r, Z / r}, uv[2];
  gMap(d, uv);
  *x = uv[0] * _echelle;
  *y = uv[1] * _echelle;
  return true;
}

int bqProjetePoints_d(const float* points, int count) {
  startOutput("bqProjetePoints_d");
  for (int i = 0; i < count; ++i) {
    float X, Y, Z, x, y;
    TransformePoint3D(points + 3 * i, &X, &Y, &Z);
    if (Z <= 0) continue;
    Point3D2Plan(X, Y, Z, &x, &y);
    push2D(x, y);
  }
  return gFill / 2;
}

namespace {

// The last end of an arc and its image: a ring's arcs follow each other, so
// each vertex starts the arc after the one it ends, and its image (a square
// root or two, a division, an arctangent on the shared rim) is worked out
// once instead of twice. Matched bit for bit, within one ring's projection.
struct LastImage {
  bool valid = false;
  float v[3];
  float image[2];
};

void imageOf(const float* v, float* out, const LastImage* last) {
  if (last && last->valid && std::memcmp(v, last->v, sizeof last->v) == 0) {
    out[0] = last->image[0];
    out[1] = last->image[1];
    return;
  }
  image(v, out);
}

void arcSegment(const float* a, const float* b, LastImage* last) {
  float A[2], B[2];
  imageOf(a, A, last);
  imageOf(b, B, last);
  if (last) {
    std::memcpy(last->v, b, sizeof last->v);
    std::memcpy(last->image, B, sizeof last->image);
    last->valid = true;
  }
  push2D(A[0], A[1]);
  if (std::fabs(a[0] * b[1] - a[1] * b[0]) > 0.001f) {
    if (a[2] == 0 && b[2] == 0 && sharedRim())
      rimBetween(a, b);
    else
      SpheriqueInter(a, b, A, B, 0);
  }
  push2D(B[0], B[1]);
}

}  // namespace

void SphereArcSegment(const float* a, const float* b) { arcSegment(a, b, nullptr); }

int bqProjetePoints(const float* points, int count, bool closed) {
  startOutput("bqProjetePoints");
  bqPolyAux2D[0] = 0;
  if (count > kProjMaxInput) {
    std::fprintf(stderr, "\n bqProjetePoints : %d points, more than %d, not projected", count, kProjMaxInput);
    std::fflush(stderr);
    return 0;
  }
  if (!points || count < 1) return 0;

  float p1[3];
  viewPoint(points, p1);
  bool above = p1[2] > 0;
  bool pending = false;  // a leaving cut waits for the next entering one
  bool haveFirst = false;
  float pendingCut[3], firstCut[3];
  LastImage last;

  for (int i = 1; i < count; ++i) {
    float p2[3];
    viewPoint(points + 3 * i, p2);
    float a[3], b[3];
    std::memcpy(a, p1, sizeof a);
    std::memcpy(b, p2, sizeof b);
    bool cut = false, entering = false, bothBelow = false;
    if (above && a[2] == 0 && b[2] == 0) {
      // Both exactly on the horizon while above: the arc is kept.
    } else if (a[2] <= 0 && b[2] <= 0) {
      bothBelow = true;
    } else if (a[2] <= 0) {
      horizonCut(a, b, a);
      cut = entering = true;
      above = true;
    } else if (b[2] <= 0) {
      horizonCut(a, b, b);
      cut = true;
      above = false;
    }
    if (cut) {
      const float* c = entering ? a : b;
      if (pending && entering) {
        arcSegment(pendingCut, c, &last);
        pending = false;
      } else if (!pending) {
        std::memcpy(pendingCut, c, sizeof pendingCut);
        pending = true;
      }
      if (!haveFirst) {
        std::memcpy(firstCut, c, sizeof firstCut);
        haveFirst = true;
      }
      if (entering) pending = false;
    }
    if (!bothBelow) arcSegment(a, b, &last);
    bqPolyAux2D[i] = (uint16_t)gFill;
    std::memcpy(p1, p2, sizeof p1);
  }
  if (closed && pending && haveFirst) {
    arcSegment(pendingCut, firstCut, &last);
    bqPolyAux2D[count - 1] = (uint16_t)gFill;
  }
  return gFill / 2;
}

int bqEllipsePoints(float* out, float rx, float ry, float cx, float cy, float a0, float a1) {
  int n = 0;
  auto put = [&](float c, float s) {
    out[2 * n] = cx + rx * c;
    out[2 * n + 1] = cy + ry * s;
    ++n;
  };
  constexpr double kExact = 3.14159265358979323846 / 180;
  put((float)std::cos(a0 * kExact), (float)std::sin(a0 * kExact));
  // Whole degrees in the table's range, so that one call covers at most one turn.
  auto wrap = [](int d) { return d < 0 || d > 360 ? ((d % 360) + 360) % 360 : d; };
  int i0 = wrap((int)a0), i1 = wrap((int)a1);
  float c, s;
  if (i0 <= i1) {
    for (int d = i0 + 1; d <= i1; ++d) {
      daz_circle_point(d, &c, &s);
      put(c, s);
    }
  } else {
    for (int d = i0 + 1; d <= 359; ++d) {
      daz_circle_point(d, &c, &s);
      put(c, s);
    }
    for (int d = 0; d <= i1; ++d) {
      daz_circle_point(d, &c, &s);
      put(c, s);
    }
  }
  put((float)std::cos(a1 * kExact), (float)std::sin(a1 * kExact));
  return n;
}

const float* bqProjeteBoite(const float* box) {
  // The box of the eight corners seen in view coordinates.
  static float out[6];
  for (int k = 0; k < 8; ++k) {
    float corner[3] = {box[(k & 1) ? 3 : 0], box[(k & 2) ? 4 : 1], box[(k & 4) ? 5 : 2]}, v[3];
    TransformePoint3D(corner, &v[0], &v[1], &v[2]);
    for (int j = 0; j < 3; ++j) {
      if (k == 0 || v[j] < out[j]) out[j] = v[j];
      if (k == 0 || v[j] > out[j + 3]) out[j + 3] = v[j];
    }
  }
  return out;
}

void bqOwnProjectionBuffers() {
  struct Buffers {
    float stack[kProjStackFloats];
    uint16_t aux[kProjMaxInput];
    float rim[2 * kRimSteps + 2];
  };
  static BQ_THREAD_LOCAL std::unique_ptr<Buffers> own;
  if (own) return;
  own = std::make_unique<Buffers>();
  bqPROJSTACK = own->stack;
  bqPolyAux2D = own->aux;
  gRim = own->rim;
}
