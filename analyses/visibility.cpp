// Visibility of the selected faces, computed by drawing.
#include "analyses/visibility.h"

#include <FL/gl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <charconv>
#include <cstring>
#include <string>

#include "analyses/calcul.h"
#include "analyses/element.h"
#include "analyses/sky_opening.h"
#include "core/bq.h"
#include "core/gui_services.h"
#include "core/locale.h"
#include "core/options.h"
#include "core/thread_state.h"
#include "model/bsp.h"
#include "model/bsp_subset.h"
#include "model/compute_threads.h"
#include "model/cover_culling.h"
#include "model/fill_coverage.h"
#include "model/gl_compute.h"
#include "model/gl_draw.h"
#include "model/gl_draw_spherical.h"
#include "model/projection.h"
#include "model/registry.h"
#include "model/scene.h"
#include "toolkit/daz_text.h"

float _vis_res[2] = {0.0f, 0.0f};

namespace {

bool allAround() { return bqOptionsList[kVisibiliteAllAround].ivalue != 0; }

void colorOption(int index) {
  const float* c = bqOptionsList[index].farray;
  if (c) glColor4f(c[0], c[1], c[2], 1.0f);
}

// Reads lines up to the one that begins with "<ExtraData>"; from the
// file's start, past the scene path and the element name, which may read as
// that line.
bool findExtraData(FILE* file) {
  calculPastHeaderTexts(file);
  char line[256];
  while (fgets(line, 256, file))
    if (strncmp(line, "<ExtraData>", 11) == 0) return true;
  return false;
}

// The unobstructed pixel area of the selected faces in the current view:
// only they are drawn, in red over green. A count of covered pixels: the
// selected faces that other selected faces hide are left out, and the
// horizon is drawn through the same rim points as the per-face counts.
double selectedArea(Groupe* groupe, float ray, int offset) {
  const int n = glBeginComputingSquare(ray, 0.0f, 1.0f, 0.0f);
  if (n < 0) return -1.0;
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  glComputeFillCovering(groupe, [](const Contour& face) { return face.selected != 0; });
  const float* red = glReadComputingSquare(n, GL_RED, offset);
  if (!red) return -1.0;
  double sum = 0.0;
  for (long i = 0; i < static_cast<long>(n) * n; i++) sum += red[i];
  return sum;
}

}  // namespace

Visibility::Visibility() : Analysis(kVisibility) {}

const char* Visibility::acronyme() { return "VS"; }

bool Visibility::initCalcul() {
  heights_ = visibilitySelectedHeights(groupe);
  if (!heights_.any) {
    Glyphe* entry = groupe ? bqGetGlypheByData(kGlypheModele, groupe) : nullptr;
    const char* title = entry && entry->title ? entry->title : (groupe && groupe->file ? groupe->file : "?");
    if (Bq) Bq->warning(getLS("lsk_ana_vis_1", true), title);
    return false;
  }
  // A run's first batch is of the usual size: its scene may not be the
  // last run's.
  secondsPerPoint_ = 0;
  return true;
}

void Visibility::endCalcul() {
  // A batch's views hold a few megabytes of fills and masks: not kept
  // past the run.
  std::vector<VisibilityView>().swap(views_);
  Analysis::endCalcul();
}

void Visibility::writeExtraData(FILE* file) {
  fputs("\n<ExtraData>\n", file);
  // " %i" for each selected face, formatted here: a city's hundred thousand
  // faces through fprintf took longer than the grid of them. (Parts of them
  // formatted side by side on the pool's threads took longer still: the
  // strings' fresh pages cost more than the formatting.)
  std::string text;
  char number[16];
  // The flags lie one a face record, far apart: those a few records on
  // are asked for from memory while this one is read.
  for (int i = 0; groupe && i < groupe->nbContours; i++) {
    if (i + 16 < groupe->nbContours) __builtin_prefetch(&groupe->contours[i + 16].selected);
    if (!groupe->contours[i].selected) continue;
    const std::to_chars_result r = std::to_chars(number, number + sizeof number, i);
    text += ' ';
    text.append(number, r.ptr);
  }
  fwrite(text.data(), 1, text.size(), file);
  fputs("-1", file);
  fflush(file);
}

bool Visibility::readExtraData(FILE* file) {
  if (!findExtraData(file)) {
    if (Bq)
      Bq->warning(
          "Unable to find the '<ExtraData>' section tag\nin the results file.\t\t\t\nThe file "
          "contents may be corrupted.");
    return false;
  }
  // The faces of the file are read past; the user's selection stays.
  const int count = groupe ? groupe->nbContours : 0;
  int index;
  while (fscanf(file, "%i", &index) == 1 && index >= 0 && index < count) {
  }
  return true;
}

namespace {

// Whether the faces a file lists are the faces selected now: every listed
// face selected and no other (records computed for some faces are no
// values of others). A scene without a selected face, as a scene is when
// it is read again, takes the file's faces as they are listed, when there
// are some (`withoutSelection`).
bool facesMatch(FILE* file, Groupe* groupe, bool withoutSelection) {
  if (!findExtraData(file)) return false;
  const int count = groupe ? groupe->nbContours : 0;
  int selected = 0;
  for (int i = 0; i < count; i++) selected += groupe->contours[i].selected ? 1 : 0;
  int index, listed = 0;
  while (fscanf(file, "%i", &index) == 1 && index >= 0 && index < count) {
    if (selected > 0 && !groupe->contours[index].selected) return false;
    listed++;
  }
  if (selected == 0) return withoutSelection && listed > 0;
  return listed == selected;
}

}  // namespace

bool Visibility::matchExtraData(FILE* file, bool resuming) {
  // Whether the faces of a file are still the selected ones is a question a
  // run asks; a probe asks it through probeMatch.
  if (!resuming) return false;
  return facesMatch(file, groupe, false);
}

bool Visibility::probeMatch(FILE* file, long* recordBytes) {
  if (recordBytes) *recordBytes = 2 * static_cast<long>(sizeof(float));
  return facesMatch(file, groupe, true);
}

void Visibility::computeOnePoint(float* point) {
  _vis_res[0] = _vis_res[1] = kElementNoValue;
  if (!point || !groupe) return;
  const float r = ComputingRay;
  const int n = static_cast<int>(2.0f * r);
  morphoAround(point, true, r, true);
  bqInitSpherProjection(&_morpho);
  double unobstructed = selectedArea(groupe, r, 0);
  if (unobstructed < 0.0 || glFacesViewFactors(groupe, &_morpho, true, true) == kViewFactorsFailed) return;
  if (allAround()) {
    _morpho.target[2] = _morpho.pv[2] - 1.0f;
    bqInitSpherProjection(&_morpho);
    const double below = selectedArea(groupe, r, n * n);
    if (below < 0.0 || glFacesViewFactors(groupe, &_morpho, false, true) == kViewFactorsFailed) return;
    unobstructed += below;
  }
  rates(unobstructed);
}

// ---- Several points at once ----
//
// A point's views (up, and down when all around) each need two squares: the
// selected faces' coverage and the faces in index colours. A batch's views
// are shared out over the pool's threads, each of which makes, fills and
// counts a view's squares without drawing them. A point alone is drawn,
// in the computing view, which must then hold its two squares.

namespace {

// Squares stand this far from the view's edges.
constexpr int kSquaresMargin = 2;

bool selectedFace(const Contour& face) { return face.selected != 0; }

int squaresAcross(int pixels, int n) { return std::max((pixels - 2 * kSquaresMargin) / n, 0); }

}  // namespace

int Visibility::viewsPerPoint() { return allAround() ? 2 : 1; }

int Visibility::viewsPerFrame() {
  const int n = static_cast<int>(2.0f * ComputingRay);
  return squaresAcross(glCalculViewWidth(), n) * squaresAcross(glCalculViewHeight(), n) / 2;
}

int Visibility::pointsAtOnce() {
  if (viewsPerFrame() <= 0) return 1;
  if (!(secondsPerPoint_ > 0)) return kVisibilityFirstBatch;
  const double points = kVisibilityBatchSeconds / secondsPerPoint_;
  return static_cast<int>(std::clamp(points, double(kVisibilityFirstBatch), double(kVisibilityPointsAtOnce)));
}

void Visibility::takeResult(int k) {
  const bool kept = k >= 0 && k < static_cast<int>(kept_.size());
  _vis_res[0] = kept ? kept_[k][0] : kElementNoValue;
  _vis_res[1] = kept ? kept_[k][1] : kElementNoValue;
}

namespace {

// The rates from the unobstructed area of the selected faces, the pixels
// where selected faces show (each seen by more than kVisibilityMinPixels)
// and the pixels of all faces: relative and absolute, at most 1.
std::array<float, 2> ratesOf(double unobstructed, double seen, double all) {
  const float relative = unobstructed > 0.0 ? static_cast<float>(seen / unobstructed) : 0.0f;
  const float absolute = all > 0.0 ? static_cast<float>(seen / all) : 0.0f;
  return {relative > 1.0f ? 1.0f : relative, absolute > 1.0f ? 1.0f : absolute};
}

}  // namespace

void Visibility::rates(double unobstructed) {
  double all = 0.0, seen = 0.0;
  for (int i = 0; i < groupe->nbContours; i++) {
    const Contour& face = groupe->contours[i];
    all += face.counter;
    if (face.selected && face.counter > kVisibilityMinPixels) seen += face.counter;
  }
  const std::array<float, 2> r = ratesOf(unobstructed, seen, all);
  _vis_res[0] = r[0];
  _vis_res[1] = r[1];
}

VisibilitySelectedHeights visibilitySelectedHeights(const Groupe* scene) {
  // The faces' records lie far apart: parts of them are read side by side
  // on the pool's threads, their heights taken together in turn (the least
  // and the most of them whatever the order).
  const int faces = scene ? scene->nbContours : 0;
  const int parts = (faces + kVisibilityFacesAPart - 1) / kVisibilityFacesAPart;
  std::vector<VisibilitySelectedHeights> part(static_cast<size_t>(parts));
  bqComputeInParallel(parts, [&](int p) {
    VisibilitySelectedHeights& h = part[static_cast<size_t>(p)];
    const int end = std::min(faces, (p + 1) * kVisibilityFacesAPart);
    for (int i = p * kVisibilityFacesAPart; i < end; i++) {
      const Contour& face = scene->contours[i];
      if (selectedFace(face)) h.take(face.box[2], face.box[5]);
    }
  });
  VisibilitySelectedHeights h;
  for (const VisibilitySelectedHeights& p : part)
    if (p.any) h.take(p.low, p.high);
  return h;
}

bool visibilitySelectedMayFill(const VisibilitySelectedHeights& heights) {
  if (!heights.any) return false;
  // Only a straight view is walked so (glComputeFillCovering): any other
  // fills each selected face.
  if (!glCoverSectorView()) return true;
  const float* axis = bqGetProjectionAxes() + 6;
  const double eye = Observateur[2];
  // As the walk leaves faces out: wholly below the eye looking up, wholly
  // above it looking down, the box's heights against the eye's.
  return axis[2] > 0 ? !(double(heights.high) < eye) : !(double(heights.low) > eye);
}

namespace {

// A thread's work areas for the views it computes, kept between views: the
// pixels within the horizon, the fills of the pieces painted, the pixels
// some face took and the face index of each pixel, and the pixels of each
// face (with the faces that have any).
struct VisibilityWork {
  std::vector<int> disc;
  ComputedFills pieceFills;
  std::vector<unsigned char> taken;
  std::vector<int> index;
  std::vector<int> pixels;
  std::vector<int> seenFaces;
};

VisibilityWork& visibilityWork() {
  static BQ_THREAD_LOCAL VisibilityWork work;
  return work;
}

// The pixels within the horizon's circle, as this thread keeps them.
// Pixels beyond it are covered by no face: they are not counted, so that
// far faces along the rim can be found wholly on covered pixels.
const int* visibilityDisc(float r) {
  VisibilityWork& w = visibilityWork();
  const int n = static_cast<int>(2.0f * r);
  if (w.disc.size() != 2 * static_cast<size_t>(n)) w.disc = discSpans(r, r + kImageBeyondHorizon);
  return w.disc.data();
}

// The selected faces' coverage in one view of a point, without drawing
// it: filled on this thread as GL fills them, their fills and covered
// pixels kept in `view` for the view's index painting, and the pixels
// covered within the horizon counted.
void coverView(Groupe* scene, const float* point, bool up, const VisibilitySelectedHeights& heights,
               VisibilityView& view) {
  const float r = ComputingRay;
  const int n = static_cast<int>(2.0f * r);
  const int* disc = visibilityDisc(r);
  const Projection p = morphoProjection(point, up, r, true);
  bqInitSpherProjection(&p);
  view.fills.clear();
  glRecordFills(&view.fills, r);
  // The selected faces' pixels covered as they are filled, nearest
  // first: far faces that could only fall on covered pixels are left out
  // unprojected.
  view.mask.start(&view.fills, r, disc);
  // Looking down from above every selected face (or up from below them
  // all), the walk would fill nothing: the mask stays as started.
  if (visibilitySelectedMayFill(heights))
    glComputeFillCovering(scene, selectedFace, true, false, nullptr, &view.mask);
  glRecordFills(nullptr, r);
  view.mask.catchUp();
  view.covered = glSumInsideRim(view.mask.pixels(), n, n, disc);
}

// The faces in index colours in the view whose coverage coverView made,
// filled on this thread as GL paints them and counted as the faces'
// counters count them: each face's pixels go to the view's `faces`, in
// the order its index first holds them.
void paintView(Groupe* scene, const float* point, bool up, VisibilityView& view) {
  VisibilityWork& w = visibilityWork();
  const float r = ComputingRay;
  const int n = static_cast<int>(2.0f * r), faces = scene->nbContours;
  if (static_cast<int>(w.pixels.size()) != faces) w.pixels.assign(faces, 0);
  const int* disc = visibilityDisc(r);
  const Projection p = morphoProjection(point, up, r, true);
  bqInitSpherProjection(&p);
  // Each pixel's face as painting them back to front leaves it, found
  // front to back: far faces on pixels nearer ones took are left out,
  // and whole faces the mask's walk filled are painted from its fills.
  w.index.resize(static_cast<size_t>(n) * n);
  facesIndexCoverage(scene, &p, true, r, w.pieceFills, w.taken, w.index.data(), disc, &view.mask);
  w.seenFaces.clear();
  for (int k : w.index)
    if (k >= 0 && k < faces && w.pixels[k]++ == 0) w.seenFaces.push_back(k);
  view.faces.clear();
  for (int k : w.seenFaces) {
    view.faces.emplace_back(k, w.pixels[k]);
    w.pixels[k] = 0;
  }
}

// The rates of a point from the counts of its views (up, then down when
// `views` is 2): the selected faces' covered pixels summed view after view,
// and each face's pixels over both views before the threshold of faces
// barely seen is applied.
std::array<float, 2> pointRates(const Groupe* scene, const VisibilityView* counts, int views) {
  VisibilityWork& w = visibilityWork();
  const int faces = scene->nbContours;
  if (static_cast<int>(w.pixels.size()) != faces) w.pixels.assign(faces, 0);
  w.seenFaces.clear();
  double unobstructed = 0.0;
  for (int v = 0; v < views; v++) {
    unobstructed += counts[v].covered;
    for (const std::pair<int, int>& f : counts[v].faces) {
      if (w.pixels[f.first] == 0) w.seenFaces.push_back(f.first);
      w.pixels[f.first] += f.second;
    }
  }
  double all = 0.0, seen = 0.0;
  for (int k : w.seenFaces) {
    all += w.pixels[k];
    if (scene->contours[k].selected && w.pixels[k] > kVisibilityMinPixels) seen += w.pixels[k];
    w.pixels[k] = 0;
  }
  return ratesOf(unobstructed, seen, all);
}

}  // namespace

void Visibility::computePoints(float* const* points, int count) {
  const auto start = std::chrono::steady_clock::now();
  count = std::clamp(count, 0, kVisibilityPointsAtOnce);
  kept_.assign(count, {kElementNoValue, kElementNoValue});
  const int perFrame = viewsPerFrame();
  if (groupe && !groupe->bsp && groupe->nbContours > 0) bspTreeCreate(groupe);
  // A point alone, or a scene without tree, is drawn.
  if (count == 1 || perFrame < 1 || !groupe || !groupe->bsp) {
    for (int k = 0; k < count; k++) {
      computeOnePoint(points[k]);
      kept_[k] = {_vis_res[0], _vis_res[1]};
    }
    return;
  }
  // Each view of each point is made, filled and counted on a thread of the
  // pool, without drawing it: a batch of a few points on a large city
  // still keeps every thread busy. The selected faces' coverage of every
  // view first, beside the flat copy of the tree that the index paintings
  // walk and the grid of the faces that the coverage walks take, each made
  // (when out of date) on a thread of its own: on a large city the copy
  // takes as long as many views' walks. The walks wait for the grid, whose
  // job is taken before theirs. Then each view's index painting. The views
  // looking up go first: from the streets they cost the most (above the
  // eye the whole city shows, below it the walls' feet in bands along the
  // rim), and the shorter views that follow even out the threads' ends.
  Groupe* scene = groupe;
  const int views = viewsPerPoint(), jobs = count * views;
  const VisibilitySelectedHeights& heights = heights_;
  if (static_cast<int>(views_.size()) < jobs) views_.resize(static_cast<size_t>(jobs));
  auto view = [&](int j) -> VisibilityView& { return views_[static_cast<size_t>(j % count) * views + j / count]; };
  std::mutex gridMutex;
  std::condition_variable gridMade;
  bool gridReady = false;
  bqComputeInParallel(jobs + 2, [&](int j) {
    if (j == 0) {
      bspTraversalReady(scene);
    } else if (j == 1) {
      glCoveringReady(scene);
      std::lock_guard<std::mutex> lock(gridMutex);
      gridReady = true;
      gridMade.notify_all();
    } else if (points[(j - 2) % count]) {
      {
        std::unique_lock<std::mutex> lock(gridMutex);
        gridMade.wait(lock, [&] { return gridReady; });
      }
      coverView(scene, points[(j - 2) % count], (j - 2) / count == 0, heights, view(j - 2));
    }
  });
  bqComputeInParallel(jobs, [&](int j) {
    if (points[j % count]) paintView(scene, points[j % count], j / count == 0, view(j));
  });
  for (int k = 0; k < count; k++)
    if (points[k]) kept_[k] = pointRates(scene, &views_[static_cast<size_t>(k) * views], views);
  secondsPerPoint_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / count;
}

void Visibility::writePointResult(FILE* file) {
  for (float& v : _vis_res)
    if (v != kElementNoValue) v *= 100.0f;
  fwrite(_vis_res, sizeof(float), 2, file);
}

float Visibility::readPointResult(FILE* file) {
  if (fread(_vis_res, sizeof(float), 2, file) != 2) _vis_res[0] = _vis_res[1] = kElementNoValue;
  return _vis_res[readWhat[0] == 1 ? 1 : 0];
}

void Visibility::readCompletePointResult(FILE* file, float* values, bool) {
  if (fread(values, sizeof(float), 2, file) != 2) values[0] = values[1] = kElementNoValue;
}

void Visibility::exportHeader(FILE* file) { fputs("# X\tY\tZ\tRel. r.\tAbs r.", file); }

void Visibility::exportCompletePointResult(FILE* file, float* values, bool) {
  fprintf(file, "\t%.1f\t%.1f", values[0], values[1]);
}

void Visibility::resultsTitle(char* text, int elementType) {
  if (elementType == kElementPoints)
    strcpy(text, ">>");
  else
    strcpy(text, readWhat[0] == 1 ? "Absolute rate [ % ]" : "Relative rate [ % ]");
}

void Visibility::drawPointHeader(int x, int y) {
  daz_string_font(1, 12, 0, -1.0f);
  daz_string_draw("Point(s)", 0, static_cast<float>(x + 30), static_cast<float>(y), 0.0f);
  daz_string_draw("Relative rate [%]", 0, static_cast<float>(x + 150), static_cast<float>(y), 0.0f);
  daz_string_draw("Absolute rate [%]", 0, static_cast<float>(x + 250), static_cast<float>(y), 0.0f);
}

int Visibility::drawPointResult(PointElement* element, int x, int y, int w, int h, float* values) {
  if (!element || !values) return y;
  PointElement::resShowPoint(values, x + 10, y);
  daz_string_font(0, 12, 0, -1.0f);
  char text[64];
  for (int k = 0; k < 2; k++) {
    sprintf(text, "%.1f", values[3 + k]);
    colorOption(values[3 + k] < 0.0f ? kHiliteColor : kTextColor);
    daz_string_draw(text, 0, static_cast<float>(x + 150 + 100 * k), static_cast<float>(y), 0.0f);
  }
  if (element->pointOn() == 0) return y;

  colorOption(kTextColor);
  daz_string_draw("Used view(s) :", 0, static_cast<float>(x + 5), static_cast<float>(y - 45), 0.0f);
  daz_string_draw("Up", 0, static_cast<float>(x + 110), static_cast<float>(y - 45), 0.0f);
  if (allAround())
    daz_string_draw("Down", 0, static_cast<float>(x + 330), static_cast<float>(y - 45), 0.0f);

  morphoAround(values, true, 100.0f, true);
  _morpho.panX = static_cast<float>(-w / 2 + 110);
  _morpho.panY = static_cast<float>(-h / 2 + y - 150 - point_results_dy);
  morphoDraw(groupe, w, h);
  if (allAround()) {
    _morpho.target[2] = _morpho.pv[2] - 1.0f;
    _morpho.panX = static_cast<float>(-w / 2 + 340);
    morphoDraw(groupe, w, h);
  }
  return y - 240;
}

int Visibility::pointResultSize() { return 2; }

void Visibility::formatValue(float value, char* text) { sprintf(text, "%.1f", value); }
