// Solar access: the computation of one point by drawing its masks.
#include "analyses/solar_access.h"

#include <FL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "analyses/element.h"
#include "analyses/meteo.h"
#include "analyses/solar_day.h"
#include "core/bq.h"
#include "core/locale.h"
#include "core/options.h"
#include "model/compute_threads.h"
#include "model/cover_culling.h"
#include "model/fill_coverage.h"
#include "model/gl_compute.h"
#include "model/gl_draw.h"
#include "model/registry.h"

// Both masks must fit the shared buffer without overlapping: the direct mask
// (300 x 300 RGB floats) below the vegetal one, which may be as large.
static_assert(kVegetalMaskOffset >= 300 * 300 * 3, "the vegetal mask would overwrite the direct mask");
static_assert(kVegetalMaskOffset + 300 * 300 * 3 <= kFloatZoneFloats, "the vegetal mask leaves bqfloatZone");

unsigned char eras_res_direct = 1;
unsigned char eras_res_diffused = 1;
unsigned char eras_res_reflected = 0;
unsigned char eras_res_hours = 1;
unsigned char eras_res_intervals = 0;

Projection _eras = {kProjSolarPaths, {0, 0, 0}, {0, 0, 1}, 0, 0, 0, kDirectMaskRay, 0, 0, 0};
bool have_vegetal = false;
bool eras_point_failed = false;

erasFaceRef* faces_ref = nullptr;
int nb_faces_ref = 0;
int max_nb_ref = 0;
float* nrj_ref = nullptr;

namespace {

constexpr float kPi = 3.1415926f;
// Floats a cache entry holds per used day: 24 direct then 24 diffuse.
constexpr int kRefDayFloats = 48;
// A face seen by so few pixels is noise of the raster: it reflects nothing.
constexpr int kMinReflectingPixels = 21;

// The user's face selection, kept while the computation uses the flags as
// participation marks.
std::vector<unsigned char> savedSelection;
Groupe* savedScene = nullptr;
// A failed growth of the cache is told once per computation.
bool growthReported = false;

float skyArea() { return ComputingRay * ComputingRay * kPi - 5.9f; }

bool sceneHasVegetal(const Groupe* scene) {
  if (!scene) return false;
  for (int i = 0; i < scene->nbContours; i++)
    if (scene->contours[i].props.vegetal) return true;
  return false;
}

void saveSelection(Groupe* scene) {
  savedScene = scene;
  savedSelection.clear();
  if (!scene) return;
  savedSelection.resize(scene->nbContours);
  for (int i = 0; i < scene->nbContours; i++) {
    savedSelection[i] = scene->contours[i].selected;
    scene->contours[i].selected = 0;
  }
}

void restoreSelection() {
  Groupe* scene = savedScene;
  if (scene) {
    const int n = scene->nbContours < static_cast<int>(savedSelection.size())
                      ? scene->nbContours
                      : static_cast<int>(savedSelection.size());
    for (int i = 0; i < n; i++) scene->contours[i].selected = savedSelection[i];
  }
  savedScene = nullptr;
  savedSelection.clear();
}

void freeCache() {
  free(faces_ref);
  free(nrj_ref);
  faces_ref = nullptr;
  nrj_ref = nullptr;
  nb_faces_ref = 0;
  max_nb_ref = 0;
}

int dayFloats() { return usedJours_nb * kRefDayFloats; }

bool makeCache(int capacity) {
  freeCache();
  const int days = usedJours_nb > 0 ? usedJours_nb : 1;
  faces_ref = static_cast<erasFaceRef*>(calloc(capacity, sizeof(erasFaceRef)));
  nrj_ref = static_cast<float*>(calloc(static_cast<size_t>(capacity) * days * kRefDayFloats, sizeof(float)));
  if (!faces_ref || !nrj_ref) {
    freeCache();
    return false;
  }
  max_nb_ref = capacity;
  return true;
}

// Grows the cache by 20 entries; the old entries stay as they were.
bool growCache() {
  const int capacity = max_nb_ref + 20;
  const int days = usedJours_nb > 0 ? usedJours_nb : 1;
  float* energies = static_cast<float*>(realloc(nrj_ref, static_cast<size_t>(capacity) * days * kRefDayFloats * sizeof(float)));
  if (!energies) return false;
  nrj_ref = energies;
  erasFaceRef* table = static_cast<erasFaceRef*>(realloc(faces_ref, capacity * sizeof(erasFaceRef)));
  if (!table) return false;
  faces_ref = table;
  max_nb_ref = capacity;
  for (int i = 0; i < nb_faces_ref; i++) faces_ref[i].nrj = nrj_ref + static_cast<size_t>(i) * days * kRefDayFloats;
  return true;
}

void addScaled(float* p, const float* n, float k, float* out) {
  for (int i = 0; i < 3; i++) out[i] = p[i] + k * n[i];
}

Projection maskView(int16_t code, bool hidden, float ray, const float* viewPoint, const float* towards) {
  Projection p = _eras;
  p.code = code;
  p.hidden = hidden ? 1 : 0;
  p.shading = 0;
  p.xray = 0;
  p.scale = ray;
  p.panX = p.panY = 0;
  p.distance = 0;
  for (int i = 0; i < 3; i++) {
    p.pv[i] = viewPoint[i];
    p.target[i] = viewPoint[i] + towards[i];
  }
  return p;
}

void setEras(int16_t code, bool hidden, float ray, const float* viewPoint, const float* towards) {
  _eras = maskView(code, hidden, ray, viewPoint, towards);
}

// The horizon circle of the diffuse masks, one pixel wide, its points on
// GL's sub-pixel grid so that it falls on the same pixels in any square.
void drawHorizonLine(float ray) {
  const int n = bqEllipsePoints(bqPROJSTACK, ray, ray, 0, 0, 0, 360);
  for (int i = 0; i < 2 * n; i++) bqPROJSTACK[i] = std::nearbyint(bqPROJSTACK[i] * 256.0f) / 256.0f;
  // The arrays are the view's too: its faces are drawn from them, so they
  // are left on (and pointing) as they were found.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, bqPROJSTACK);
  glDrawArrays(GL_LINE_LOOP, 0, n);
  glPopClientAttrib();
}

bool opaqueFace(const Contour& face) { return face.props.opacity > 0.99f; }

// Background and translation of a mask; the side, or -1.
int beginMask(const Projection* projection) {
  return glBeginComputingSquare(projection->scale, 0.0f, 1.0f, 1.0f);
}

int readMask(int size, float* pixels) {
  const long offset = pixels - bqfloatZone;
  if (offset < 0 || offset >= kFloatZoneFloats) return -1;
  return glReadComputingSquare(size, GL_RGB, static_cast<int>(offset)) ? size : -1;
}

// Translucent drawing: the red written is the alpha over open sky, and
// 1 - (1 - a1)(1 - a2) where two translucent faces overlap.
void beginTranslucent() {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}
void endTranslucent() { glDisable(GL_BLEND); }

int hourSlot(float t, bool hourly) { return hourly ? erasHourSlot(t) : 0; }

// The red of a mask read back: pixel (col, row) at red[row * row + col * step]
// (rows counted in floats), n x n pixels.
struct MaskPixels {
  const float* red;
  long row;
  int step;
  int n;
};

// Red of pixel (col, row) of a mask, the indices held inside it.
inline float redAt(const MaskPixels& m, int col, int row) {
  const int n = m.n;
  if (col < 0) col = 0;
  if (col >= n) col = n - 1;
  if (row < 0) row = 0;
  if (row >= n) row = n - 1;
  return m.red[row * m.row + static_cast<long>(col) * m.step];
}

// A mask as eras_set_mask reads it: RGB floats, rows of n pixels.
MaskPixels rgbMask(const float* pixels, int n) { return {pixels, 3L * n, 3, n}; }

void markFailed() { eras_point_failed = true; }

// The entry energies of a face seen under plane P: its own direct and diffuse
// energies at the centre of its box, for a surface of P's normal.
bool newFaceEntry(SolarAccess* sa, int f, const float* plane) {
  Groupe* scene = sa->groupe;
  if (nb_faces_ref >= max_nb_ref && !growCache()) {
    fprintf(stderr, "\nadd_face_participante: Unable to REallocate memory.");
    fflush(stderr);
    if (!growthReported && Bq) {
      growthReported = true;
      Bq->error(getLS("lsk_eras_3", true));
    }
    return false;
  }
  const Contour& c = scene->contours[f];
  float g[3] = {(c.box[0] + c.box[3]) / 2, (c.box[1] + c.box[4]) / 2, (c.box[2] + c.box[5]) / 2};
  erasCalculerENvects(plane, false);
  if (!calculer_jours_direct(scene, g, plane, false)) return false;
  if (!calculer_jours_diffus(scene, g, plane, sa->isoSky)) return false;
  erasFaceRef& e = faces_ref[nb_faces_ref];
  e.face = f;
  memcpy(e.plane, plane, sizeof e.plane);
  e.nrj = nrj_ref + static_cast<size_t>(nb_faces_ref) * dayFloats();
  for (int d = 0; d < usedJours_nb; d++) {
    memcpy(e.nrj + d * kRefDayFloats, usedJours[d].direct, 24 * sizeof(float));
    memcpy(e.nrj + d * kRefDayFloats + 24, usedJours[d].diffus, 24 * sizeof(float));
  }
  nb_faces_ref++;
  return true;
}

// The reflection onto the point: each face seen adds its energies times its
// share of the view and its albedo. False when the point cannot be computed.
bool reflectionPass(SolarAccess* sa, const float* p1, const float* n) {
  Groupe* scene = sa->groupe;
  float pv[3];
  addScaled(const_cast<float*>(p1), n, 0.02f, pv);
  setEras(kProjOrthogonal, true, ComputingRay, pv, n);
  bqInitSpherProjection(&_eras);
  if (glFacesViewFactors(scene, &_eras, true) < 0) return false;
  const float S = skyArea();
  for (int d = 0; d < usedJours_nb; d++) memset(usedJours[d].reflechi, 0, sizeof usedJours[d].reflechi);
  bool ok = true;
  for (int f = 0; scene && f < scene->nbContours && ok; f++) {
    Contour& c = scene->contours[f];
    if (c.counter < kMinReflectingPixels) continue;
    const int pixels = c.counter;
    float plane[4];
    const float* energies = nullptr;
    if (!c.selected) {
      c.selected = 1;
      memcpy(plane, c.plane, sizeof plane);
      if (plane[0] * p1[0] + plane[1] * p1[1] + plane[2] * p1[2] + plane[3] < 0)
        for (float& v : plane) v = -v;
      if (!newFaceEntry(sa, f, plane)) ok = false;
      else energies = faces_ref[nb_faces_ref - 1].nrj;
    } else {
      const float* stored = get_face_participante_plan(f, nullptr);
      if (!stored) {
        ok = false;
        break;
      }
      memcpy(plane, stored, sizeof plane);
      if (plane[0] * p1[0] + plane[1] * p1[1] + plane[2] * p1[2] + plane[3] < 0) {
        for (float& v : plane) v = -v;
        energies = get_face_participante_plan(f, plane);
        if (!energies) {
          if (!newFaceEntry(sa, f, plane)) ok = false;
          else energies = faces_ref[nb_faces_ref - 1].nrj;
        }
      } else {
        energies = get_face_participante_plan(f, plane);
      }
    }
    if (!ok || !energies) {
      ok = false;
      break;
    }
    const float w = pixels / S * c.props.albedo;
    for (int d = 0; d < usedJours_nb; d++) {
      const float* dir = energies + d * kRefDayFloats;
      const float* dif = dir + 24;
      float* r = usedJours[d].reflechi;
      if (sa->hours) {
        for (int h = 0; h < 24; h++) r[h] += (dir[h] + dif[h]) * w;
      } else {
        r[0] += (dir[0] + dif[0]) * w;
      }
    }
  }
  erasCalculerENvects(n, false);
  return ok;
}

}  // namespace

// ---- Masks ----

int eras_set_mask(Groupe* scene, const Projection* projection, float* pixels, bool withHorizon) {
  const int size = beginMask(projection);
  if (size < 0) return -1;
  const float ray = projection->scale;
  glColor4f(1, 0, 0, 1);
  if (withHorizon) drawHorizonLine(ray);
  // The opaque faces fill the mask in one colour, whichever covers a pixel:
  // those that nearer walls hide are left out.
  glComputeFillCovering(scene, opaqueFace, true, withHorizon);
  bool translucent = false;
  for (int i = 0; scene && i < scene->nbContours && !translucent; i++)
    translucent = !(scene->contours[i].props.opacity > 0.99f);
  if (translucent) {
    beginTranslucent();
    for (int i = 0; i < scene->nbContours; i++) {
      const Contour& c = scene->contours[i];
      if (c.props.opacity > 0.99f || (have_vegetal && c.props.vegetal)) continue;
      const float alpha = withHorizon ? c.props.opacity
                                      : 1 - (1 - c.props.opacity) * (1 - c.props.diffusion);
      glColor4f(1, 0, 0, alpha);
      glComputeFillContour(&c);
    }
    endTranslucent();
  }
  return readMask(size, pixels);
}

int eras_set_mask_vegetal(Groupe* scene, const Projection* projection, float* pixels, float vegetation) {
  const int size = beginMask(projection);
  if (size < 0) return -1;
  beginTranslucent();
  glColor4f(1, 0, 0, vegetation);
  for (int i = 0; scene && i < scene->nbContours; i++)
    if (scene->contours[i].props.vegetal) glComputeFillContour(&scene->contours[i]);
  endTranslucent();
  return readMask(size, pixels);
}

static float monthVegetation(const jourSolaire& day) {
  if (day.mois < 1 || day.mois > 12) return 0;
  return data_mois[day.mois - 1].valeurs[kMoisVegetation];
}

// ---- Direct ----

namespace {

// The direct energy (and sunshine) of one day through the mask (and the
// vegetal mask), from cursor k over the projected sun positions of every
// day on.
void directDay(jourSolaire& day, int& k, const MaskPixels& mask, const MaskPixels* vegetal, bool withSunshine) {
  const bool hourly = eras_res_hours != 0;
  const bool intervals = withSunshine && eras_res_intervals;
  const float half = mask.n / 2.0f;
  memset(day.direct, 0, sizeof day.direct);
  float lastF = 0, lastT = 0;
  int count = 0;
  if (withSunshine) {
    memset(day.soleil, 0, sizeof day.soleil);
    memset(day.intervalles, 0, sizeof day.intervalles);
  }
  const int steps = erasDayStepCount(&day, PAS_H);
  for (int s = 0; s < steps; s++, k++) {
    const float t = erasStepTime(&day, PAS_H, s);
    const int i = erasStepIndex(&day, PAS_H, s);
    if (2 * k + 1 >= xyHeuresJours_taille) break;
    const float x = xyHeuresJours[2 * k], y = xyHeuresJours[2 * k + 1];
    const int col = static_cast<int>(half * x + half), row = static_cast<int>(half * y + half);
    float F = 1 - redAt(mask, col, row);
    if (vegetal) F *= 1 - redAt(*vegetal, col, row);
    if (i >= 0) {
      const int j = hourSlot(t, hourly);
      day.direct[j] += F * day.pasDirect[i];
      if (withSunshine) day.soleil[j] += F * day.pasSoleil[i];
    }
    if (intervals && count < 24 && t - lastT > 0.05f) {
      if ((F > 0.01f && lastF <= 0.01f) || (F <= 0.01f && lastF > 0.01f)) {
        day.intervalles[count++] = t;
        lastF = F;
        lastT = t;
      }
    }
  }
  // The sun still seen at the last step: the sunset closes its interval.
  if (intervals && count < 24 && day.coucher - lastT > 0.05f && lastF > 0.01f) day.intervalles[count] = day.coucher;
}

}  // namespace

bool calculer_jours_direct(Groupe* scene, const float* q, const float* n, bool withSunshine) {
  float pv[3];
  addScaled(const_cast<float*>(q), n, 0.01f, pv);
  const float up[3] = {0, 0, 1};
  setEras(kProjSolarPaths, false, kDirectMaskRay, pv, up);
  bqInitSpherProjection(&_eras);
  const int size = eras_set_mask(scene, &_eras, bqfloatZone, false);
  if (size < 0) return false;
  const MaskPixels mask = rgbMask(bqfloatZone, size);
  const MaskPixels vegetal = rgbMask(bqfloatZone + kVegetalMaskOffset, size);
  int k = 0;  // cursor over the projected sun positions of every day
  for (int d = 0; d < usedJours_nb; d++) {
    jourSolaire& day = usedJours[d];
    if (have_vegetal && eras_set_mask_vegetal(scene, &_eras, bqfloatZone + kVegetalMaskOffset, monthVegetation(day)) < 0)
      return false;
    directDay(day, k, mask, have_vegetal ? &vegetal : nullptr, withSunshine);
  }
  return true;
}

// ---- Diffuse ----

namespace {

float cieSky(const MaskPixels& mask, const MaskPixels* vegetal) {
  const float r = ComputingRay;
  if (r <= 0 || !mask.red) return 0;
  const float* axes = bqGetProjectionAxes();
  const float* xa = axes;
  const float* ya = axes + 3;
  const float z = axes[8];
  const float s = std::sqrt(std::fmax(0.0f, 1 - z * z));
  // Azimuths are counted from the horizontal direction of the normal, so that
  // the cosine below is the one between each sky direction and the normal
  // whatever way the surface faces.
  const float b0 = s > 1e-6f ? std::atan2(axes[7], axes[6]) : 0.0f;
  const int steps = static_cast<int>(r);
  const double da = (kPi / 2) / r, db = 2 * kPi / r;
  double sum = 0;
  for (int i = 0; i < steps; i++) {
    const double a = i * da;
    const double ca = std::cos(a), sa = std::sin(a);
    for (int j = 0; j < steps; j++) {
      const double b = j * db;
      const double u = s * ca * std::cos(b) + z * sa;
      if (u <= 0) continue;
      const double d[3] = {ca * std::cos(b + b0), ca * std::sin(b + b0), sa};
      const int row = static_cast<int>((d[0] * ya[0] + d[1] * ya[1] + d[2] * ya[2]) * r + r);
      const int col = static_cast<int>((d[0] * xa[0] + d[1] * xa[1] + d[2] * xa[2]) * r + r);
      double o = 1 - redAt(mask, col, row);
      if (vegetal) o *= 1 - redAt(*vegetal, col, row);
      sum += u * (1 + 2 * sa) * ca * o * db * da;
    }
  }
  const float k = static_cast<float>(sum / 7.330382733333334);
  return k < 0.0017f ? 0.0f : k;
}

float isotropicFactor(const MaskPixels& mask, const MaskPixels* vegetal) {
  const float S = skyArea();
  double red = 0;
  for (int row = 0; row < mask.n; row++)
    for (int col = 0; col < mask.n; col++) {
      const float m = redAt(mask, col, row);
      red += vegetal ? 1 - (1 - m) * (1 - redAt(*vegetal, col, row)) : m;
    }
  const float k = static_cast<float>((S - red) / S);
  return k < 0.0017f ? 0.0f : k;
}

// The diffuse energy of one day for a sky factor K.
void diffuseDay(jourSolaire& day, float K) {
  const bool hourly = eras_res_hours != 0;
  memset(day.diffus, 0, sizeof day.diffus);
  const int steps = erasDayStepCount(&day, PAS_H);
  for (int s = 0; s < steps; s++) {
    const int i = erasStepIndex(&day, PAS_H, s);
    if (i < 0) continue;
    day.diffus[hourSlot(erasStepTime(&day, PAS_H, s), hourly)] += K * day.pasDiffus[i];
  }
}

}  // namespace

float cie_sky_component(const float* pixels) {
  const int n = static_cast<int>(2 * ComputingRay);
  const MaskPixels vegetal = rgbMask(bqfloatZone + kVegetalMaskOffset, n);
  return cieSky(rgbMask(pixels, n), have_vegetal ? &vegetal : nullptr);
}

bool calculer_jours_diffus(Groupe* scene, const float* q, const float* n, bool iso) {
  const float r = ComputingRay;
  float pv[3];
  addScaled(const_cast<float*>(q), n, 0.01f, pv);
  setEras(kProjOrthogonal, false, r, pv, n);
  bqInitSpherProjection(&_eras);
  const int size = eras_set_mask(scene, &_eras, bqfloatZone, true);
  if (size < 0) return false;
  const MaskPixels mask = rgbMask(bqfloatZone, size);
  const MaskPixels vegetal = rgbMask(bqfloatZone + kVegetalMaskOffset, size);
  float K = 0;
  if (!have_vegetal) K = iso ? isotropicFactor(mask, nullptr) : cieSky(mask, nullptr);
  for (int d = 0; d < usedJours_nb; d++) {
    jourSolaire& day = usedJours[d];
    if (have_vegetal) {
      if (eras_set_mask_vegetal(scene, &_eras, bqfloatZone + kVegetalMaskOffset, monthVegetation(day)) < 0) return false;
      K = iso ? isotropicFactor(mask, &vegetal) : cieSky(mask, &vegetal);
    }
    diffuseDay(day, K);
  }
  return true;
}

// ---- Reflection cache ----

float* get_face_participante_plan(int face, const float* plane) {
  for (int i = 0; i < nb_faces_ref; i++) {
    erasFaceRef& e = faces_ref[i];
    if (e.face != face) continue;
    if (!plane) return e.plane;
    if (std::fabs(e.plane[0] - plane[0]) < 0.005f && std::fabs(e.plane[1] - plane[1]) < 0.005f &&
        std::fabs(e.plane[2] - plane[2]) < 0.005f && std::fabs(e.plane[3] - plane[3]) < 0.005f)
      return e.nrj;
  }
  return nullptr;
}

// ---- The analysis ----

SolarAccess::SolarAccess()
    : Analysis(kSolarAccess),
      direct(1),
      diffused(1),
      reflected(0),
      transmitted(0),
      isoSky(1),
      hours(1),
      sunshineIntervals(0) {}

SolarAccess::~SolarAccess() {}

const char* SolarAccess::acronyme() { return "SA"; }

static bool optionOn(int index) { return bqOptionsList[index].ivalue != 0; }

bool SolarAccess::initCalcul() {
  if (groupe) {
    calProps = groupe->site;
  } else {
    calProps.latitude = bqOptionsList[kLatitude].fvalue;
    calProps.longitude = bqOptionsList[kLongitude].fvalue;
    calProps.altitude = bqOptionsList[kAltitude].fvalue;
    calProps.hindranceSunrise = bqOptionsList[kSunriseHindrance].fvalue;
    calProps.hindranceSunset = bqOptionsList[kSunsetHindrance].fvalue;
    calProps.gmtOffset = bqOptionsList[kGMTOffset].ivalue;
  }
  isoSky = optionOn(kIsotropicSky);
  direct = optionOn(kErasDirect);
  sunshineIntervals = optionOn(kErasSunshineTimeIntervals);
  diffused = optionOn(kErasDiffused);
  reflected = optionOn(kErasReflected);
  hours = optionOn(kErasHoursDetail);
  eras_res_hours = hours;
  eras_res_intervals = sunshineIntervals;
  eras_res_direct = direct;
  eras_res_diffused = diffused;
  eras_res_reflected = reflected;
  if (meteoData) meteoData->inUse = optionOn(kUseMeteoFile) ? 1 : 0;
  have_vegetal = false;
  opaqueScene_ = nullptr;
  eras_point_failed = false;
  growthReported = false;

  int selected = 0;
  for (int i = 0; joursolGlyphes && i < joursolGlyphes->count; i++)
    if (joursolGlyphes->items[i].selected && joursolGlyphes->items[i].type == kGlypheJourSol) selected++;
  if (selected == 0) {
    if (Bq) Bq->warning("%s", getLS("lsk_eras_1", true));
    return false;
  }
  if (erasInit(selected) < 0) return false;
  for (int i = 0; i < joursolGlyphes->count; i++) {
    const Glyphe& g = joursolGlyphes->items[i];
    if (!g.selected || g.type != kGlypheJourSol) continue;
    int month = 0, dom = 0;
    if (!bqErasNumToMoisJour(static_cast<int>(reinterpret_cast<intptr_t>(g.data)), &month, &dom)) continue;
    jourSolaire& day = usedJours[usedJours_nb];
    day.mois = static_cast<short>(month);
    day.jour = static_cast<short>(dom);
    erasCalculerJourSolaire(&day, calProps.latitude);
    if (day.arcOk) usedJours_nb++;
  }
  if (usedJours_nb == 0) {
    if (Bq) Bq->warning("%s", getLS("lsk_eras_2", true));
    return false;
  }

  // The sun's position of every step in the solar-paths view, once.
  sunPositions();

  have_vegetal = sceneHasVegetal(groupe);
  if (!reflected) {
    erasCalculerENvects(orientation, false);
    return true;
  }
  restoreSelection();
  saveSelection(groupe);
  if (!makeCache(20)) {
    if (Bq) Bq->error("SolarAccess::init_calcul : Error in allocating memory.");
    restoreSelection();
    return false;
  }
  erasCalculerENvects(orientation, false);
  return true;
}

void SolarAccess::sunPositions() {
  shared_ = BatchShared();
  int k = 0;
  for (int d = 0; d < usedJours_nb; d++) {
    const jourSolaire& day = usedJours[d];
    const int steps = erasDayStepCount(&day, PAS_H);
    for (int s = 0; s < steps && 2 * k + 1 < xyHeuresJours_taille; s++, k++) {
      float h = 0, a = 0;
      hauteur_azimut_solaire(day.declinaison, erasStepTime(&day, PAS_H, s), calProps.latitude, &h, &a);
      const float sx = std::cos(a) * std::cos(h), sy = std::sin(a) * std::cos(h), sz = std::sin(h);
      xyHeuresJours[2 * k] = sx / (sz + 1.00001f);
      xyHeuresJours[2 * k + 1] = sy / (sz + 1.00001f);
    }
  }
}

void SolarAccess::onChangeOrientation() { erasCalculerENvects(orientation, false); }

void SolarAccess::endCalcul() {
  // The participation marks go; the user's selection comes back.
  restoreSelection();
  freeCache();
  shared_ = BatchShared();
  opaqueScene_ = nullptr;
}

void SolarAccess::computeOnePoint(float* point) {
  eras_point_failed = false;
  if (!point || !orientation) {
    markFailed();
    return;
  }
  const float* n = orientation;
  float p1[3];
  addScaled(point, n, 0.01f, p1);
  if (reflected && !reflectionPass(this, p1, n)) {
    markFailed();
    erasCalculerENvects(n, false);
    return;
  }
  if (direct) {
    if (!calculer_jours_direct(groupe, p1, n, true)) markFailed();
    if (!eras_point_failed && diffused && !calculer_jours_diffus(groupe, p1, n, isoSky)) markFailed();
  } else if (diffused) {
    if (!calculer_jours_diffus(groupe, p1, n, isoSky)) markFailed();
  }
}

// ---- Several points at once ----
//
// Without reflection (its pass counts faces point by point), vegetal or
// translucent faces (blended over the opaque ones), each mask of a point is
// one coverage fill: a batch's masks are made, filled and weighed on the
// pool's threads without drawing them (a CoverageMask), and their days
// reckoned here in the points' order.

namespace {

// Masks stand this far from the view's edges.
constexpr int kMaskMargin = 2;

// Whether the computing view holds a mask of this ray: a point alone draws
// its masks there.
bool viewHoldsMask(float ray) {
  const int n = static_cast<int>(2 * ray) + 2 * kMaskMargin;
  return glCalculViewWidth() >= n && glCalculViewHeight() >= n;
}

bool sceneHasTranslucent(const Groupe* scene) {
  for (int i = 0; scene && i < scene->nbContours; i++)
    if (!(scene->contours[i].props.opacity > 0.99f)) return true;
  return false;
}

// The pixels of the horizon line of the diffuse masks, as the drawing of a
// mask makes them (255 on the line): every diffuse mask holds them. False
// when the line could not be drawn or read.
bool horizonLinePixels(float ray, std::vector<unsigned char>& line) {
  const int n = glBeginComputingSquare(ray, 0.0f, 1.0f, 1.0f);
  if (n < 0) return false;
  glColor4f(1, 0, 0, 1);
  drawHorizonLine(ray);
  const unsigned char* red = glReadRedBytes(0, 0, n, n);
  if (!red) return false;
  line.assign(red, red + static_cast<size_t>(n) * n);
  return true;
}

// The sun positions sunPositions() sets, those of the used days, in the
// order of the days: the array may hold more, for days not used, that
// nothing set.
int sunPositionCount() {
  int k = 0;
  for (int d = 0; d < usedJours_nb; d++) k += erasDayStepCount(&usedJours[d], PAS_H);
  return std::min(k, xyHeuresJours_taille / 2);
}

// The pixels of a direct mask of side n that directDay reads: one a sun
// position, of every used day.
void sunPixelsRead(int n, CoverReadPixels* out) {
  const float half = n / 2.0f;
  std::vector<int> cols, rows;
  for (int k = 0, count = sunPositionCount(); k < count; k++) {
    cols.push_back(static_cast<int>(half * xyHeuresJours[2 * k] + half));
    rows.push_back(static_cast<int>(half * xyHeuresJours[2 * k + 1] + half));
  }
  out->assign(n, cols, rows);
}

// Per row of a direct mask of side n, the first column and one past the
// last that directDay reads there (the sun's positions of the used days,
// found and held to the square as it finds them), 2 n ints: rows read
// nowhere have none. Only these pixels of a direct mask need be covered.
std::vector<int> sunSpans(int n) {
  std::vector<int> spans(2 * static_cast<size_t>(n), 0);
  const float half = n / 2.0f;
  for (int k = 0, count = sunPositionCount(); k < count; k++) {
    const int col = std::clamp(static_cast<int>(half * xyHeuresJours[2 * k] + half), 0, n - 1);
    const int row = std::clamp(static_cast<int>(half * xyHeuresJours[2 * k + 1] + half), 0, n - 1);
    int* span = &spans[2 * static_cast<size_t>(row)];
    if (span[0] == span[1]) {
      span[0] = col;
      span[1] = col + 1;
    } else {
      span[0] = std::min(span[0], col);
      span[1] = std::max(span[1], col + 1);
    }
  }
  return spans;
}

// Per row of a diffuse mask, the pixels that faces must cover (2 n ints,
// as glInsideRimSpans): those whose centres lie within half a pixel of the
// horizon's circle (no face reaches farther under the line), less the
// horizon line's pixels at either end of the row, which the line covers
// whatever the faces do. Far faces near the horizon fall on the line alone.
std::vector<int> underLineSpans(float ray, const std::vector<unsigned char>& line) {
  const int n = static_cast<int>(2 * ray);
  std::vector<int> spans = discSpans(ray, ray + 0.5);
  for (int row = 0; row < n; row++) {
    int& lo = spans[2 * row];
    int& hi = spans[2 * row + 1];
    const unsigned char* at = line.data() + static_cast<size_t>(row) * n;
    while (lo < hi && at[lo] == 255) lo++;
    while (hi > lo && at[hi - 1] == 255) hi--;
    if (lo == hi) lo = hi = 0;
  }
  return spans;
}

// Whether any step of the used days brings direct energy or sunshine to
// the current orientation (its days' vectors as erasCalculerENvects set
// them).
bool sunReachesSteps() {
  for (int d = 0; d < usedJours_nb; d++) {
    const jourSolaire& day = usedJours[d];
    const int steps = erasDayStepCount(&day, PAS_H);
    for (int s = 0; s < steps; s++) {
      const int i = erasStepIndex(&day, PAS_H, s);
      if (i >= 0 && (day.pasDirect[i] != 0 || day.pasSoleil[i] != 0)) return true;
    }
  }
  return false;
}

// The mask of the faces the current spherical view's fills cover, as the
// red of a drawn mask (1 covered, 0 open), over the pixels of `start` (or
// none), on the pixels of `spans` (2 n ints, as glInsideRimSpans) only:
// every other pixel holds `start`'s value (or 0), and must be one no face
// can cover, or one never read. The pixels are covered as the faces are
// filled, nearest first, so that faces whose image could only fall on
// pixels covered already, or outside the spans, are left out unprojected
// (with `read`, those that reach no pixel read too): in a dense city most
// far faces, which cost their projection and tessellation for nothing.
void coveredMask(Groupe* scene, float ray, bool horizonLine, const int* spans,
                 const std::vector<unsigned char>* start, std::vector<float>& red,
                 const CoverReadPixels* read = nullptr) {
  FillWork& work = threadFillWork();
  const int n = static_cast<int>(2 * ray);
  work.fills.clear();
  glRecordFills(&work.fills, ray);
  work.mask.start(&work.fills, ray, spans);
  glComputeFillCovering(scene, opaqueFace, true, horizonLine, read, &work.mask);
  glRecordFills(nullptr, ray);
  work.mask.catchUp();
  const unsigned char* covered = work.mask.pixels();
  const unsigned char* under = start ? start->data() : nullptr;
  red.resize(static_cast<size_t>(n) * n);
  // Each byte's red looked up, not divided pixel by pixel: a mask of the
  // direct sun alone is 90,000 pixels, and comfort makes eleven a point.
  static const std::array<float, 256> unit = [] {
    std::array<float, 256> t{};
    for (int v = 0; v < 256; v++) t[v] = static_cast<float>(v) / 255.0f;
    return t;
  }();
  for (int row = 0; row < n; row++) {
    const int lo = std::clamp(spans[2 * row], 0, n), hi = std::clamp(spans[2 * row + 1], lo, n);
    const size_t at = static_cast<size_t>(row) * n;
    const unsigned char* in = covered + at;
    float* out = red.data() + at;
    if (under) {
      const unsigned char* u = under + at;
      for (int c = 0; c < lo; c++) out[c] = unit[u[c]];
      for (int c = lo; c < hi; c++) out[c] = unit[std::max(in[c], u[c])];
      for (int c = hi; c < n; c++) out[c] = unit[u[c]];
    } else {
      std::fill(out, out + lo, 0.0f);
      for (int c = lo; c < hi; c++) out[c] = unit[in[c]];
      std::fill(out + hi, out + n, 0.0f);
    }
  }
}

}  // namespace

int SolarAccess::pointsAtOnce() { return inBatches() ? kSolarPointsAtOnce : 1; }

bool SolarAccess::sunReaches(const float* normal, bool setDays) {
  const std::array<float, 3> n = {normal[0], normal[1], normal[2]};
  for (size_t i = 0; i < shared_.normals.size(); i++)
    if (shared_.normals[i] == n) return shared_.reached[i] != 0;
  if (setDays) erasCalculerENvects(normal, false);
  const bool reached = sunReachesSteps();
  shared_.normals.push_back(n);
  shared_.reached.push_back(reached ? 1 : 0);
  return reached;
}

bool SolarAccess::inBatches() { return orientation && masksInBatches(); }

bool SolarAccess::masksInBatches() {
  if (!(!reflected && !have_vegetal && groupe && (direct || diffused) && viewHoldsMask(kDirectMaskRay) &&
        viewHoldsMask(ComputingRay)))
    return false;
  // Asked at every batch: a city's faces are looked through once a
  // computation (as for vegetal faces), or again for another scene.
  if (opaqueScene_ != groupe) {
    opaqueScene_ = groupe;
    opaque_ = !sceneHasTranslucent(groupe);
  }
  return opaque_;
}

void SolarAccess::keepResult(int k, bool directPart, bool diffusePart) {
  SolarPointResult& r = kept_[k];
  r.days.resize(static_cast<size_t>(usedJours_nb) * 4 * 24);
  for (int d = 0; d < usedJours_nb; d++) {
    float* at = r.days.data() + static_cast<size_t>(d) * 4 * 24;
    const jourSolaire& day = usedJours[d];
    if (directPart) {
      memcpy(at, day.direct, sizeof day.direct);
      memcpy(at + 24, day.soleil, sizeof day.soleil);
      memcpy(at + 48, day.intervalles, sizeof day.intervalles);
    }
    if (diffusePart) memcpy(at + 72, day.diffus, sizeof day.diffus);
  }
}

void SolarAccess::takeResult(int k) {
  if (k < 0 || k >= static_cast<int>(kept_.size())) {
    eras_point_failed = true;
    return;
  }
  const SolarPointResult& r = kept_[k];
  eras_point_failed = r.failed;
  for (int d = 0; d < usedJours_nb && !r.failed; d++) {
    const float* at = r.days.data() + static_cast<size_t>(d) * 4 * 24;
    jourSolaire& day = usedJours[d];
    memcpy(day.direct, at, sizeof day.direct);
    memcpy(day.soleil, at + 24, sizeof day.soleil);
    memcpy(day.intervalles, at + 48, sizeof day.intervalles);
    memcpy(day.diffus, at + 72, sizeof day.diffus);
  }
}

void SolarAccess::computePoints(float* const* points, int count) {
  count = std::clamp(count, 0, kSolarPointsAtOnce);
  if (count > 1 && inBatches()) {
    const float* n = orientation;
    if (computeDirections(points, count, &n, 1, [](int) {}, [](int, int) {})) return;
  }
  kept_.assign(count, SolarPointResult());
  for (int k = 0; k < count; k++) {
    computeOnePoint(points[k]);
    kept_[k].failed = eras_point_failed;
    keepResult(k, true, true);
  }
}

bool SolarAccess::computeDirections(float* const* points, int count, const float* const* normals, int directions,
                                    const std::function<void(int)>& startDirection,
                                    const std::function<void(int, int)>& take) {
  if (count < 2 || count > kSolarPointsAtOnce || directions < 1 || !masksInBatches() || !glCoveringReady(groupe))
    return false;
  const float up[3] = {0, 0, 1};
  Groupe* scene = groupe;
  const bool withDirect = direct, withDiffuse = diffused, iso = isoSky;
  // The horizon line is drawn and read back once a computation: a round
  // trip to GL that left the pool idle at every batch.
  const std::vector<unsigned char>& line = shared_.horizonLine;
  if (withDiffuse && !shared_.lineMade) shared_.lineMade = horizonLinePixels(ComputingRay, shared_.horizonLine);
  const bool ok = !withDiffuse || shared_.lineMade;
  const int jobs = directions * count;
  masks_.resize(jobs);
  kept_.assign(count, SolarPointResult());
  std::vector<unsigned char> failed(count);
  for (int k = 0; k < count; k++) failed[k] = !points[k] || !ok;
  const int directSide = static_cast<int>(2 * kDirectMaskRay), diffuseSide = static_cast<int>(2 * ComputingRay);
  // The direct masks are read at the sun's positions only: their other
  // pixels are not covered. The diffuse masks hold the horizon line, and
  // faces cover nothing beyond it: only the pixels within it are covered.
  if (withDirect && shared_.directSpans.empty()) shared_.directSpans = sunSpans(directSide);
  if (withDiffuse && shared_.lineMade && shared_.diffuseSpans.empty())
    shared_.diffuseSpans = underLineSpans(ComputingRay, line);
  const int* directSpans = shared_.directSpans.data();
  const int* diffuseSpans = shared_.diffuseSpans.data();
  // A direction the sun never reaches over the used days (a surface facing
  // down) needs no direct mask: without sunshine intervals, every step adds
  // its nothing whatever the mask holds, and an open one is read instead.
  std::vector<unsigned char> directNeeded(static_cast<size_t>(directions), 1);
  for (int dir = 0; dir < directions && withDirect && !eras_res_intervals; dir++)
    directNeeded[dir] = sunReaches(normals[dir], directions > 1);  // each direction started again before its days
  // Faces that reach none of the sun's pixels are left out.
  const CoverReadPixels& sunPixels = shared_.sunPixels;
  if (withDirect && !shared_.sunPixelsMade) {
    sunPixelsRead(directSide, &shared_.sunPixels);
    shared_.sunPixelsMade = true;
  }
  // Each point's masks in each direction are made, filled and weighed on a
  // thread of the pool, every direction's in one round (one direction's
  // points alone leave most of the pool idle); the days are reckoned here
  // (they live in the used days), direction after direction in the points'
  // order, as soon as the masks are made.
  bqComputeInOrder(
      jobs,
      [&](int j) {
        const int k = j % count;
        if (failed[k]) return;
        const float* n = normals[j / count];
        SolarPointMasks& m = masks_[j];
        float p1[3], pv[3];
        addScaled(points[k], n, 0.01f, p1);
        addScaled(p1, n, 0.01f, pv);
        if (withDirect && directNeeded[j / count]) {
          const Projection view = maskView(kProjSolarPaths, false, kDirectMaskRay, pv, up);
          bqInitSpherProjection(&view);
          coveredMask(scene, kDirectMaskRay, false, directSpans, nullptr, m.direct, &sunPixels);
        }
        if (withDiffuse) {
          const Projection view = maskView(kProjOrthogonal, false, ComputingRay, pv, n);
          bqInitSpherProjection(&view);
          coveredMask(scene, ComputingRay, true, diffuseSpans, &line, m.diffuse);
          // The CIE sky is weighed in the mask's own axes, current here.
          bqInitSpherProjection(&view);
          const MaskPixels mask = {m.diffuse.data(), diffuseSide, 1, diffuseSide};
          m.skyFactor = iso ? isotropicFactor(mask, nullptr) : cieSky(mask, nullptr);
        }
      },
      [&](int j) {
        const int dir = j / count, k = j % count;
        if (k == 0) startDirection(dir);
        SolarPointResult& r = kept_[k];
        r.failed = failed[k];
        // Each direction's days afresh: no part left from the one before.
        r.days.clear();
        if (!r.failed) {
          const SolarPointMasks& m = masks_[j];
          if (withDirect) {
            static const float kOpen = 0.0f;
            const MaskPixels mask =
                directNeeded[dir] ? MaskPixels{m.direct.data(), directSide, 1, directSide} : MaskPixels{&kOpen, 1, 1, 1};
            int cursor = 0;
            for (int d = 0; d < usedJours_nb; d++) directDay(usedJours[d], cursor, mask, nullptr, true);
            keepResult(k, true, false);
          }
          if (withDiffuse) {
            for (int d = 0; d < usedJours_nb; d++) diffuseDay(usedJours[d], m.skyFactor);
            keepResult(k, false, true);
          }
        }
        take(dir, k);
      });
  return true;
}
