// Visibility of the selected faces, computed by drawing.
#include "analyses/visibility.h"

#include <FL/gl.h>

#include <cstring>

#include "analyses/element.h"
#include "analyses/sky_opening.h"
#include "core/bq.h"
#include "core/gui_services.h"
#include "core/locale.h"
#include "core/options.h"
#include "model/cover_culling.h"
#include "model/gl_compute.h"
#include "model/gl_draw.h"
#include "model/gl_draw_spherical.h"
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

// Reads lines up to the one that begins with "<ExtraData>".
bool findExtraData(FILE* file) {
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
  bool any = false;
  for (int i = 0; groupe && i < groupe->nbContours && !any; i++) any = groupe->contours[i].selected;
  if (!any) {
    Glyphe* entry = groupe ? bqGetGlypheByData(kGlypheModele, groupe) : nullptr;
    const char* title = entry && entry->title ? entry->title : (groupe && groupe->file ? groupe->file : "?");
    if (Bq) Bq->warning(getLS("lsk_ana_vis_1", true), title);
    return false;
  }
  return true;
}

void Visibility::writeExtraData(FILE* file) {
  fputs("\n<ExtraData>\n", file);
  for (int i = 0; groupe && i < groupe->nbContours; i++)
    if (groupe->contours[i].selected) fprintf(file, " %i", i);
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

bool Visibility::matchExtraData(FILE* file, bool resuming) {
  // A probe never takes a file as matching: whether its faces are still
  // selected is known only when a run resumes.
  if (!resuming) return false;
  if (!findExtraData(file)) return false;
  const int count = groupe ? groupe->nbContours : 0;
  int index;
  while (fscanf(file, "%i", &index) == 1 && index >= 0 && index < count)
    if (!groupe->contours[index].selected) return false;
  return true;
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
  double all = 0.0, seen = 0.0;
  for (int i = 0; i < groupe->nbContours; i++) {
    const Contour& face = groupe->contours[i];
    all += face.counter;
    if (face.selected && face.counter > kVisibilityMinPixels) seen += face.counter;
  }
  float relative = unobstructed > 0.0 ? static_cast<float>(seen / unobstructed) : 0.0f;
  float absolute = all > 0.0 ? static_cast<float>(seen / all) : 0.0f;
  _vis_res[0] = relative > 1.0f ? 1.0f : relative;
  _vis_res[1] = absolute > 1.0f ? 1.0f : absolute;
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
  PointElement::resShowPoint(values, x + 2, y);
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
