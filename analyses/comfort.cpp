// Thermal comfort: the one-hour heat balance of the body and the computation
// of a point from the solar access in six directions.
#include "analyses/comfort.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "analyses/element.h"
#include "analyses/solar_access.h"
#include "analyses/solar_day.h"
#include "core/bq.h"
#include "core/options.h"
#include "core/thread_state.h"
#include "model/bsp_subset.h"
#include "model/compute_threads.h"
#include "model/cover_culling.h"
#include "model/fill_coverage.h"
#include "model/gl_compute.h"
#include "model/projection.h"
#include "model/registry.h"
#include "model/scene.h"

float MetabolicRate = 1.2f;
float SkyEmissivity = 0.95f;
float* cmf_nrjs_vect = nullptr;
float* cmf_res_vect = nullptr;
// Taken from the option when a computation starts, never before the options
// exist.
bool ex_hours = false;
Projection _confort = {kProjOrthogonal, {0, 0, 0}, {0, 0, 1}, 1, 0, 0, 100.0f, 0, 0, 0};

namespace {

constexpr double kStefan = 5.67e-8;
constexpr float kStefanFaces = 5.6697e-8f;
// Repetitions of the heat balance's fixed point; it settles in a few dozen
// in every case met outdoors.
constexpr int kMaxIterations = 500;

// The six directions a standing body is seen from, and their weights.
float kDirections[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
const float kWeights[6] = {0.06f, 0.06f, 0.22f, 0.22f, 0.22f, 0.22f};
// The directions by the usual cost of their long-wave views, dearest first.
constexpr int kViewsLongestFirst[6] = {0, 2, 3, 4, 5, 1};

// The point could not be computed: its record holds the no-value mark.
bool pointFailed = false;

float clampf(float v, float lo, float hi) {
  if (!(v == v)) return lo;  // NaN
  return v < lo ? lo : v > hi ? hi : v;
}

const _data_mois* monthOf(const jourSolaire& day) {
  return day.mois >= 1 && day.mois <= 12 ? &data_mois[day.mois - 1] : &data_mois[0];
}

SolarAccess* registeredSolarAccess() {
  Glyphe* g = bqGetGlypheByData(kGlypheAnalysis, reinterpret_cast<void*>(static_cast<intptr_t>(kSolarAccess)));
  return g && g->data ? static_cast<SolarAccess*>(g->data) : nullptr;
}

void freeBuffers() {
  free(cmf_res_vect);
  free(cmf_nrjs_vect);
  cmf_res_vect = nullptr;
  cmf_nrjs_vect = nullptr;
}

void restoreHoursOption() { bqSetOption(kErasHoursDetail, ex_hours ? 1 : 0); }

}  // namespace

// ---- The model ----

namespace {

double saturationCubic(double t) {
  return 0.0726276 * t * t * t - 59.6778992 * t * t + 16408.1193027 * t - 1508826.4512329;
}

// The Magnus form over water, in Pa, at c degrees C.
double magnus(double c) { return 611.2 * std::exp(17.62 * c / (243.12 + c)); }

constexpr double kCubicLowest = 273.15;  // K: the cubic's fit ends at 0 C
constexpr double kMagnusLowest = -100.0;  // C: below, the pressure stays at its value there

}  // namespace

// Below freezing the cubic leaves the saturation curve (6 % low at 0 C,
// negative below about -8.5 C), which made comfort of cold months use a
// negative vapour pressure. There the Magnus form takes over, scaled to meet
// the cubic at 0 C: positive, continuous and rising with the temperature.
float fpsat(float T) {
  const double t = T;
  if (t >= kCubicLowest) return static_cast<float>(saturationCubic(t));
  const double c = std::max(t - 273.15, kMagnusLowest);
  return static_cast<float>(saturationCubic(kCubicLowest) * magnus(c) / magnus(0.0));
}

void racor_(const int* n, const float* gains, const float* hcv, const float* tcorp, const float* eps,
            const float* fpost, const float* clo, float* hcr, float* tclo, float* flux) {
  float G = 0;
  for (int i = 0; i < *n; i++) G += gains[i];
  const float T = 273.15f + *tcorp;
  *hcr = *hcv + 4 * *eps * 5.678e-8f * *fpost * T * T * T;
  G += *hcr * *tcorp;
  *tclo = (*tcorp / *clo / 0.155f + G) / (*hcr + 1 / *clo / 0.155f);
  *flux = G - *tclo * *hcr;
}

void ralar_(const int* n, const float* f, const float* t, const float* ta, const float* tcorp, const float* eps,
            const float* fpost, const float* hcv, const float* clo, float* hcr, float* tclo, float* flux) {
  const float a = 4 * *eps * 5.678e-8f * *fpost;
  float Q = 0, R = 1;
  for (int i = 0; i < *n; i++) {
    const float k = t[i] + 273.15f;
    Q += f[i] * k * k * k * k;
    R -= f[i];
  }
  const float c = *tcorp + 273.15f;
  Q += R * c * c * c * c;
  const float tm = static_cast<float>(std::pow(static_cast<double>(Q), 0.25)) - 273.15f;
  const float m = (*tcorp + tm) / 2 + 273.15f;
  const float hr = a * m * m * m;
  *hcr = hr + *hcv;
  const float to = (tm * hr + *hcv * *ta) / *hcr;
  *tclo = (*tcorp / *clo / 0.155f + *hcr * to) / (*hcr + 1 / *clo / 0.155f);
  *flux = (to - *tclo) * *hcr;
}

void comfortProcess(float ta, float rh, float v, float clo, float met, float eDif, float eDir, float eLw,
                    float* out) {
  static const float fpost = 0.725f;
  static const float epscorp = 0.95f;
  static const float c_b53 = 1.0f;
  static const int one = 1;
  // Bounds that keep every division and power of the balance finite.
  ta = clampf(ta, -50, 60);
  rh = clampf(rh, 0, 100);
  v = clampf(v, 0, 40);
  clo = clampf(clo, 0.05f, 4);
  met = clampf(met, 0.1f, 10);
  eDif = clampf(eDif, 0, 5000);
  eDir = clampf(eDir, 0, 5000);
  eLw = clampf(eLw, 0, 5000);

  const float M = 58 * met;
  const float hcv = v >= 0.21f ? static_cast<float>(8.6 * std::pow(static_cast<double>(v), 0.53)) : 3.756203f;
  float tsa = ta, tcloth = 35.0f;
  const float k1 = -1.064f * M / 58;
  const float aDir = 0.35f * eDir, bDir = 0.08f * eDir;
  // An hour without long-wave (the sun down, or the half hour after the last
  // sunlit one) is taken to receive the air's own radiation rather than none:
  // none would make the radiant temperature absolute zero.
  float L = eLw / 5.67e-8f;
  if (eLw <= 0) {
    const double k = ta + 273.15;
    L = static_cast<float>(epscorp * k * k * k * k);
  }
  const float hrc = 0.95f * 2.268e-7f * 0.725f;
  float tcorp = 0, hcr = 0, tclo = 0, F1 = 0, F2 = 0, F3 = 0, Fref = 0, Fdir = 0, Frl = 0, to = ta;
  const float air[1] = {c_b53};
  for (int it = 0; it < kMaxIterations; it++) {
    const float prev = tsa;
    tcorp = 0.196f * tsa + 29.55f + (1 - 0.155f * 0.295f * clo) * k1;
    const float body[1] = {tcorp};
    ralar_(&one, air, body, &ta, &tcorp, &epscorp, &fpost, &hcv, &clo, &hcr, &tclo, &F1);
    const float dif = eDif * 0.725f;
    const float g2[1] = {0.35f * dif};
    racor_(&one, g2, &hcv, &tcorp, &epscorp, &fpost, &clo, &hcr, &tclo, &F2);
    Fref = F2 + 0.08f * dif;
    const float g3[1] = {aDir};
    racor_(&one, g3, &hcv, &tcorp, &epscorp, &fpost, &clo, &hcr, &tclo, &F3);
    const float Fcloth = F2 + F3;
    Fdir = F3 + bDir;
    const float tr = static_cast<float>(std::pow(static_cast<double>(L / 0.95f), 0.25) - 273.15);
    const float m1 = (tr + tcorp) / 2 + 273.15f;
    float hr = hrc * m1 * m1 * m1;
    hcr = hcv + hr;
    to = (tr * hr + hcv * tcorp) / hcr;
    tcloth = (tcorp / clo / 0.155f + hcr * to) / (1 / clo / 0.155f + hcr);
    Frl = hcr * (to - tcloth);
    const float Ftsa = Frl + Fcloth + F1;
    tcloth = clo * Ftsa * 0.155f + tcorp;
    const float m2 = (tr + tcloth) / 2 + 273.15f;
    hr = hrc * m2 * m2 * m2;
    const float tsolair = Ftsa / (hr + hcv) + tcloth;
    if (std::fabs(tsolair - prev) <= 0.01f) break;
    tsa = tsolair;
  }

  const float cres = (ta - 34) * 0.0014f * M;
  const float pv = rh / 100 * fpsat(ta + 273.15f);
  const float eres = 0.0173f * M * (pv / 1000 - 5.87f);
  const float fpcl = 1 / (0.144f * hcv * clo + 1);
  const float he = 16.7f * hcv;
  float emax = (fpsat(273.15f + tcorp) / 1000 - pv / 1000) * he * fpcl;
  // Air as wet as the skin or wetter leaves nothing to evaporate; a floor of
  // 1 W/m2 keeps the wetness finite (and very large) instead of dividing by 0.
  if (emax < 1) emax = 1;
  const float ediff = -0.06f * emax;
  const float ftot = (M + Fdir + 0 + Fref + Frl + F1 + cres + eres + ediff) / 0.94f;
  const float w = ftot / emax;
  float efficiency = 1.0f;
  if (w > 2.15f)
    efficiency = 3.5f;
  else if (w >= 0.12f)
    efficiency = std::exp(0.6f * (w - 0.12f));
  const float evaporated = 1.8f * ftot / 2.438e6f * 3.6e6f;
  const float rate = evaporated * efficiency;
  const float wetness = 5 * w - 0.3f;

  // The temperature at which a reference person (still air, shade) carries
  // the same load.
  const float k2 = -1.064f * (1 - 0.155f * 0.295f * clo);
  const float fr = 1 / (0.4464f * clo + 1);
  const float p0 = -fpsat(285.95f) / 1000;
  const float r0 = 0.0173f * (fpsat(285.8f) / 1000 - 5.87f);
  float sensation = kComfortSensationHigh;
  for (int i = 0; i <= 400; i++) {
    const float T = kComfortSensationLow + 0.1f * i;
    const float tsk = 0.196f * T + 29.55f + k2;
    const float tm = (3 * T + tsk) / 4 + 273.15f;
    const float hr1 = hrc * tm * tm * tm;
    const float hcr1 = 3.1f + hr1;
    const float e1 = (fpsat(273.15f + tsk) / 1000 + p0) * 51.77f * fr;
    const float load = (((T - 34) * 0.0014f + 1 + r0) * 104.4f + 1.8f * hcr1 / (clo * hcr1 * 0.155f + 1) * (T - tsk) +
                        1.8f * (-0.06f * e1)) /
                       0.94f;
    if (load > 1.8f * ftot) {
      sensation = T;
      break;
    }
  }

  out[kCmfSweatRate] = rate < 0 ? 0 : rate;
  out[kCmfSweatEvaporated] = evaporated < 0 ? 0 : evaporated;
  out[kCmfSkinWetness] = wetness < 0 ? 0 : wetness;
  out[kCmfSensationTemp] = sensation;
  out[kCmfMeanRadiantTemp] = to;
  (void)tcloth;
  for (int i = 0; i < 5; i++)
    if (!std::isfinite(out[i])) out[i] = kElementNoValue;
}

// ---- Energies of a point ----

namespace {

// The view of the long-wave exchange facing `normal`, from just off the point.
Projection longWaveView(const float* point, const float* normal) {
  Projection p = _confort;
  for (int i = 0; i < 3; i++) {
    p.pv[i] = point[i] + 0.02f * normal[i];
    p.target[i] = p.pv[i] + normal[i];
  }
  p.code = kProjOrthogonal;
  p.hidden = 1;
  p.scale = ComputingRay;
  return p;
}

// The weighted long-wave, W/m2, of the sky (its share `sky` of the disc)
// and of the faces (Lf, the sum over faces seen by more than 20 pixels of
// pixels x emissivity x sigma T^4) in each sunlit hour of the used day.
float dayLongWave(const jourSolaire& day, float sky, double Lf, float weight) {
  const float r = ComputingRay;
  const float S = r * r * 3.1415926f - 5.9f;
  const float k = 273 + monthOf(day)->valeurs[kMoisTempAir];
  return static_cast<float>((sky * SkyEmissivity * kStefanFaces * (k * k * k * k) + Lf / S) * weight);
}

// Adds to the energies nrjs (laid out as cmf_nrjs_vect) each used day's
// long-wave E[d] over its sunlit hours.
void addDaysLongWave(const float* E, float* nrjs) {
  for (int d = 0; d < usedJours_nb && nrjs; d++) {
    const jourSolaire& day = usedJours[d];
    int first = static_cast<int>(day.lever), end = static_cast<int>(day.coucher + 1.0f);
    if (first < 0) first = 0;
    if (end > 24) end = 24;
    float* nrj = nrjs + d * kComfortNrjDay;
    for (int h = first; h < end; h++) nrj[h * 3 + 2] += E[d];
  }
}

// Each used day's long-wave into E (usedJours_nb floats).
void daysLongWave(float sky, double Lf, float weight, float* E) {
  for (int d = 0; d < usedJours_nb; d++) E[d] = dayLongWave(usedJours[d], sky, Lf, weight);
}

// A face's term of Lf: its pixels, when more than 20, at its long-wave.
double faceLongWave(const Contour& c, int32_t pixels) {
  if (pixels <= 20) return 0.0;
  const float k = 273 + c.props.surf_temp;
  return pixels * c.props.emissivity * kStefanFaces * (k * k * k * k);
}

// The same with the faces' pixel counters: the sky is the share of the
// disc they leave when skyFromCounts.
void addLongWave(Groupe* scene, float sky, bool skyFromCounts, float weight, float* nrjs) {
  const float r = ComputingRay;
  const float S = r * r * 3.1415926f - 5.9f;
  double T = 0, Lf = 0;
  for (int i = 0; scene && i < scene->nbContours; i++) {
    const Contour& c = scene->contours[i];
    T += c.counter;
    if (c.counter > 20) Lf += faceLongWave(c, c.counter);
  }
  if (skyFromCounts) sky = static_cast<float>((S - T) / S);
  std::vector<float> E(static_cast<size_t>(std::max(usedJours_nb, 0)));
  daysLongWave(sky, Lf, weight, E.data());
  addDaysLongWave(E.data(), nrjs);
}

// Adds the weighted hourly short-wave of the used days (the solar access'
// last point) to the energies nrjs.
void addShortWave(float weight, float* nrjs) {
  for (int d = 0; d < usedJours_nb && nrjs; d++) {
    const jourSolaire& day = usedJours[d];
    float* nrj = nrjs + d * kComfortNrjDay;
    for (int h = 0; h < 24; h++) {
      nrj[h * 3 + 0] += weight * day.direct[h];
      nrj[h * 3 + 1] += weight * (day.diffus[h] + day.reflechi[h]);
    }
  }
}

// The heat balance of every hour of every used day, from the energies nrjs
// into the results res (laid out as cmf_res_vect).
void heatBalances(const float* nrjs, float* res) {
  for (int d = 0; d < usedJours_nb; d++) {
    const _data_mois* m = monthOf(usedJours[d]);
    const float* nrj = nrjs + d * kComfortNrjDay;
    float* out = res + d * kComfortResDay;
    for (int h = 0; h < 24; h++)
      comfortProcess(m->valeurs[kMoisTempAir], 10 * m->valeurs[kMoisHumidite], m->valeurs[kMoisVent],
                     m->valeurs[kMoisVetement], MetabolicRate, nrj[h * 3 + 1], nrj[h * 3 + 0], nrj[h * 3 + 2],
                     out + h * 5);
  }
}

}  // namespace

void cmf_calculer_jours_lw(Groupe* scene, float* point, float* normal, bool reuseCounts, float weight) {
  float sky = 1;
  if (!reuseCounts) {
    _confort = longWaveView(point, normal);
    bqInitSpherProjection(&_confort);
    sky = glFacesViewFactors(scene, &_confort, true, true);
    if (sky < 0) {
      pointFailed = true;
      return;
    }
  }
  addLongWave(scene, sky, reuseCounts, weight, cmf_nrjs_vect);
}

void cmf_add_face_nrj(float weight) { addShortWave(weight, cmf_nrjs_vect); }

// ---- The analysis ----

Confort::Confort() : Analysis(kComfort), calculator(nullptr) {}

Confort::~Confort() {}

const char* Confort::acronyme() { return "CE"; }

bool Confort::initCalcul() {
  freeBuffers();
  calculator = registeredSolarAccess();
  if (!calculator) {
    if (Bq) Bq->error("Confort::initCalcul : Solar access calculator not defined.");
    return false;
  }
  ex_hours = bqOptionsList[kErasHoursDetail].ivalue != 0;
  bqSetOption(kErasHoursDetail, 1);
  calculator->groupe = groupe;
  calculator->orientation = orientation;
  // Without a day there is nothing to compute: the solar access has told the
  // user why; no results file of empty records is written.
  if (!calculator->initCalcul() || usedJours_nb <= 0) {
    calculator->endCalcul();
    restoreHoursOption();
    return false;
  }
  for (int d = 0; d < usedJours_nb; d++) {
    memset(usedJours[d].direct, 0, sizeof usedJours[d].direct);
    memset(usedJours[d].diffus, 0, sizeof usedJours[d].diffus);
    memset(usedJours[d].reflechi, 0, sizeof usedJours[d].reflechi);
  }
  cmf_res_vect = static_cast<float*>(calloc(static_cast<size_t>(usedJours_nb) * kComfortResDay, sizeof(float)));
  cmf_nrjs_vect = static_cast<float*>(calloc(static_cast<size_t>(usedJours_nb) * kComfortNrjDay, sizeof(float)));
  if (!cmf_res_vect || !cmf_nrjs_vect) {
    freeBuffers();
    calculator->endCalcul();
    restoreHoursOption();
    if (Bq) Bq->error("Confort::initCalcul : Not enough memory for %i solar days.", usedJours_nb);
    return false;
  }
  pointFailed = false;
  return true;
}

void Confort::computeOnePoint(float* point) {
  pointFailed = false;
  if (!calculator || !cmf_nrjs_vect || !cmf_res_vect || !point) {
    pointFailed = true;
    return;
  }
  memset(cmf_nrjs_vect, 0, sizeof(float) * usedJours_nb * kComfortNrjDay);
  memset(cmf_res_vect, 0, sizeof(float) * usedJours_nb * kComfortResDay);
  for (int k = 0; k < 6 && !pointFailed; k++) {
    float* n = kDirections[k];
    erasCalculerENvects(n, false);
    calculator->orientation = n;
    calculator->computeOnePoint(point);
    if (eras_point_failed) {
      pointFailed = true;
      break;
    }
    cmf_calculer_jours_lw(groupe, point, n, calculator->reflected != 0, kWeights[k]);
    cmf_add_face_nrj(kWeights[k]);
  }
  if (pointFailed) return;
  heatBalances(cmf_nrjs_vect, cmf_res_vect);
}

// ---- Several points at once ----
//
// A batch's long-wave views are made, filled and counted on the pool's
// threads (and one of their own beside the solar access) without drawing
// them: each thread finds the face each pixel shows, the faces taken front
// to back, each painting only the pixels no nearer face took (what GL's
// painting back to front leaves), and counts each face's pixels and the
// white ones left, as the counters of a drawn view count them. The GL thread then
// no longer bounds comfort's points.

namespace {

// A thread's work areas for a point's long-wave view, kept between points:
// the fills, the pixels taken, the pixels within the horizon's circle, the
// face index of each pixel (-1 where no face shows), the pixels of each
// face and the faces that have any.
struct LongWaveWork {
  ComputedFills fills;
  std::vector<unsigned char> taken;
  std::vector<int> disc;
  std::vector<int> index;
  std::vector<int32_t> pixels;
  std::vector<int> seenFaces;
};

LongWaveWork& longWaveWork() {
  static BQ_THREAD_LOCAL LongWaveWork work;
  return work;
}

// Whether a pixel's index is the white of no face: a colour whose red byte
// is 255 reads back as white too.
bool noFace(int k) { return k < 0 || (k >> 16) >= 255; }

// The point's view facing `normal`, filled and counted on the calling
// thread: the sky's share and the faces' long-wave sum of drawing the view
// and counting the faces' counters.
LongWaveView longWaveFilled(Groupe* scene, const float* point, const float* normal) {
  LongWaveWork& w = longWaveWork();
  const float r = ComputingRay;
  const int n = static_cast<int>(2 * r), faces = scene->nbContours;
  const Projection p = longWaveView(point, normal);
  bqInitSpherProjection(&p);
  // Painted front to back, each face only where no nearer one is: a face
  // whose image box holds no pixel left is not even projected.
  w.index.resize(static_cast<size_t>(n) * n);
  // No face reaches a pixel whose centre lies beyond the horizon's circle:
  // taken from the start, they let the far faces along the rim be found on
  // taken pixels.
  if (w.disc.size() != 2 * static_cast<size_t>(n)) w.disc = discSpans(r, r + kImageBeyondHorizon);
  facesIndexCoverageNearestFirst(scene, &p, r, w.fills, w.taken, w.index.data(), w.disc.data());
  if (static_cast<int>(w.pixels.size()) != faces) w.pixels.assign(faces, 0);
  w.seenFaces.clear();
  int white = 0;
  for (int k : w.index) {
    if (noFace(k))
      ++white;
    else if (k < faces && w.pixels[k]++ == 0)
      w.seenFaces.push_back(k);
  }
  // The faces' terms added in the faces' order, as from their counters.
  std::sort(w.seenFaces.begin(), w.seenFaces.end());
  double Lf = 0;
  for (int k : w.seenFaces) {
    if (w.pixels[k] > 20) Lf += faceLongWave(scene->contours[k], w.pixels[k]);
    w.pixels[k] = 0;
  }
  return {glViewFactorsSkyShare(white, n), Lf};
}

}  // namespace

int Confort::pointsAtOnce() {
  return calculator && cmf_nrjs_vect && calculator->masksInBatches() ? kComfortPointsAtOnce : 1;
}

void Confort::directionsAndViews(float* const* points, int count) {
  const int jobs = 6 * count;
  longWave_.assign(jobs, LongWaveView{1.0f, 0.0});
  Groupe* scene = groupe;
  if (!scene) {
    solarDirections(points, count);
    return;
  }
  // Every point's views, whether or not its solar access fails meanwhile
  // (its values are not kept then): the failures are known only later.
  // The longest first: the view up, where the whole city stands along the
  // rim, costs several times a view aside on a large city (ten times before
  // its far faces were passed over by their sectors), and one taken last
  // kept the batch waiting on a single core; the view down, which little
  // but the ground reaches, closes the list.
  std::atomic<int> next{0};
  // Views taken in that order until none is left, or, before the masks,
  // only until the first mask is made.
  masksBegun_ = false;
  auto drain = [this, points, scene, count, jobs, &next](bool beforeMasks) {
    while (!(beforeMasks && masksBegun_.load(std::memory_order_relaxed))) {
      const int i = next.fetch_add(1);
      if (i >= jobs) break;
      const int k = i % count, dir = kViewsLongestFirst[i / count];
      if (points[k]) longWave_[6 * k + dir] = longWaveFilled(scene, points[k], kDirections[dir]);
    }
  };
  // A thread of its own starts on the views while the solar access runs: it
  // takes the cores the solar access leaves idle (its drawing, its days
  // reckoned on the calling thread, the last points of each batch). The
  // pool's threads and the caller take what is left after. (At the lowest
  // priority it starved on a busy machine, and the last view it held kept
  // the batch waiting.)
  //
  // Until the first mask is made, the solar access readies them on the
  // calling thread alone (a computation's horizon line drawn and read back,
  // the sun's pixels, the directions the sun reaches) and the pool waits:
  // on a large city computed in one batch, from a tenth of the batch to a
  // quarter of it on two cores, with every core but two idle. As many
  // threads as the pool holds take views meanwhile, each stopping at the
  // view it holds when the first mask is made.
  std::thread helper;
  std::vector<std::thread> early;
  if (kBqComputeThreadsAllowed && bqComputeThreads() > 0) {
    glCoveringReady(scene);  // made here, before a second thread reads it
    bspTraversalReady(scene);  // likewise the tree's flat copy the views walk
    auto own = [] {
      bqOwnProjectionBuffers();
      glOwnComputingBuffers();
      glOwnCoverBuffers();
    };
    helper = std::thread([own, drain] {
      own();
      drain(false);
    });
    for (int t = 0; t < bqComputeThreads(); t++)
      early.emplace_back([own, drain] {
        own();
        drain(true);
      });
  }
  solarDirections(points, count);
  bqComputeInParallel(bqComputeThreads() + 1, [&drain](int) { drain(false); });
  for (std::thread& t : early) t.join();
  if (helper.joinable()) helper.join();
}

void Confort::solarDirections(float* const* points, int count) {
  // Direction after direction, in the order of a point alone, so that its
  // energies add up in the same order.
  auto startDirection = [this](int dir) {
    masksBegun_ = true;
    float* n = kDirections[dir];
    erasCalculerENvects(n, false);
    calculator->orientation = n;
  };
  // Point k of the batch, its result at j in the calculator's.
  auto take = [this](int dir, int k, int j) {
    if (failed_[k]) return;
    calculator->takeResult(j);
    if (eras_point_failed)
      failed_[k] = 1;
    else
      addShortWave(kWeights[dir], nrjs_[k].data());
  };
  // The six directions' masks in one round of the pool.
  const float* normals[6];
  for (int dir = 0; dir < 6; dir++) normals[dir] = kDirections[dir];
  if (calculator->computeDirections(points, count, normals, 6, startDirection,
                                    [&take](int dir, int k) { take(dir, k, k); }))
    return;
  for (int dir = 0; dir < 6; dir++) {
    startDirection(dir);
    for (int first = 0; first < count; first += kSolarPointsAtOnce) {
      const int inBatch = std::min(kSolarPointsAtOnce, count - first);
      calculator->computePoints(points + first, inBatch);
      for (int j = 0; j < inBatch; j++) take(dir, first + j, j);
    }
  }
}

void Confort::computePoints(float* const* points, int count) {
  count = std::clamp(count, 0, kComfortPointsAtOnce);
  failed_.assign(count, 0);
  const size_t nrjFloats = static_cast<size_t>(usedJours_nb) * kComfortNrjDay;
  const size_t resFloats = static_cast<size_t>(usedJours_nb) * kComfortResDay;
  nrjs_.assign(count, std::vector<float>(nrjFloats, 0.0f));
  res_.assign(count, std::vector<float>(resFloats, 0.0f));
  if (count == 1 || pointsAtOnce() == 1) {
    for (int k = 0; k < count; k++) {
      computeOnePoint(points[k]);
      failed_[k] = pointFailed;
      if (pointFailed) continue;
      std::copy(cmf_nrjs_vect, cmf_nrjs_vect + nrjFloats, nrjs_[k].begin());
      std::copy(cmf_res_vect, cmf_res_vect + resFloats, res_[k].begin());
    }
    return;
  }
  for (int k = 0; k < count; k++) failed_[k] = !points[k];
  // Only the tree gives the back-to-front order of the long-wave views.
  if (groupe && !groupe->bsp && groupe->nbContours > 0) bspTreeCreate(groupe);
  // The solar access in the six directions and the long-wave views side by
  // side; the long-wave of each direction added in the directions' order
  // after, as a point alone adds it.
  directionsAndViews(points, count);
  std::vector<float> E(static_cast<size_t>(std::max(usedJours_nb, 0)));
  for (int k = 0; k < count; k++)
    for (int dir = 0; dir < 6 && !failed_[k]; dir++) {
      const LongWaveView& v = longWave_[6 * k + dir];
      daysLongWave(v.sky, v.Lf, kWeights[dir], E.data());
      addDaysLongWave(E.data(), nrjs_[k].data());
    }
  // The heat balances need no GL: the pool's threads share them out.
  bqComputeInParallel(count, [&](int k) {
    if (!failed_[k]) heatBalances(nrjs_[k].data(), res_[k].data());
  });
}

void Confort::takeResult(int k) {
  const bool kept = k >= 0 && k < static_cast<int>(failed_.size());
  pointFailed = !kept || failed_[k] || !cmf_nrjs_vect || !cmf_res_vect;
  if (pointFailed) return;
  std::copy(nrjs_[k].begin(), nrjs_[k].end(), cmf_nrjs_vect);
  std::copy(res_[k].begin(), res_[k].end(), cmf_res_vect);
}

void Confort::endCalcul() {
  if (calculator) {
    calculator->endCalcul();
    restoreHoursOption();
  }
  freeBuffers();
}

void Confort::writePointResult(FILE* file) {
  if (!file || usedJours_nb <= 0) return;
  const size_t count = static_cast<size_t>(usedJours_nb) * kComfortResDay;
  if (pointFailed || !cmf_res_vect) {
    const float none = kElementNoValue;
    for (size_t i = 0; i < count; i++) fwrite(&none, sizeof none, 1, file);
    return;
  }
  fwrite(cmf_res_vect, sizeof(float), count, file);
}

int Confort::pointResultSize() { return usedJours_nb * kComfortResDay; }
