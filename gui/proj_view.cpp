#include "gui/proj_view.h"

#include <FL/gl.h>

#include <algorithm>

#include "analyses/calcul.h"
#include "core/options.h"
#include "model/gl_draw.h"
#include "model/gl_draw_spherical.h"
#include "model/gl_overlay.h"
#include "model/projection.h"
#include "model/registry.h"
#include "model/scene.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_text.h"

ProjView* mainProjView = nullptr;

ProjView::ProjView(int x, int y, int w, int h, const char* label)
    : Fl_Gl_Window(x, y, w, h, label),
      proj(nullptr),
      grp(nullptr),
      calcul(nullptr),
      needsRedraw(1),
      boxSelecting(0),
      zoomBoxing(0),
      panning(0),
      rotating(0),
      grabState(0),
      bgColor(bqOptionsList[kBgColor].farray) {}

ProjView::~ProjView() {}

// The translation step follows the scene's size, so a pan moves the same share
// of any scene; screens under 600 pixels count as 600.
void ProjView::groupe(Groupe* g) {
  grp = g;
  if (!g) return;
  float dx = g->box[3] - g->box[0];
  float dy = g->box[4] - g->box[1];
  float gain = bqOptionsList[kProjChangeGain].fvalue;
  int screen = std::max(daz_screen_height(false), 600);
  if (gain > 0) bqSetOption(kDeltaCoord, std::min(dx, dy) / (screen * gain));
}

void ProjView::initSelection() {
  grabState = 0;
  boxSelecting = zoomBoxing = panning = rotating = 0;
}

void ProjView::resize(int x, int y, int w, int h) {
  Fl_Gl_Window::resize(x, y, w, h);
  needsRedraw = 1;
  redraw();
}

namespace {

// The product name in grey, centred: what an empty program shows.
void drawBanner(int w, int h) {
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, w, 0, h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor4f(0.5f, 0.5f, 0.5f, 1.0f);
  daz_string_font(1, 50, 0, 0);
  daz_string_draw("Brisquel", 16, w / 2.0f, h / 2.0f, 0);
  daz_string_font(0, 20, 0, 0);
  float y = h / 2.0f - daz_string_height("T") - 20;
  daz_string_draw("Urban environment analysis", 16, w / 2.0f, y, 0);
}

}  // namespace

// Paints only when asked: an expose shows the back buffer as it was left,
// which keeps its content across a swap (see the start-up).
void ProjView::draw() {
  make_current();
  if (!needsRedraw) return;
  const float* bg = bgColor;
  if (bg)
    glClearColor(bg[0], bg[1], bg[2], bg[3]);
  else
    glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (proj) {
    glProjectionToGL(grp, proj, w(), h(), 0, 0);
    if (calcul) {
      if (!calcul->Draw(proj, 0, 0, w(), h())) calcul = nullptr;
    } else if (grp) {
      if (proj->code >= kProjIsoaire && proj->code <= kProjSolarPaths)
        glProjeteGroupe(grp, proj, false);
      else
        glDrawGroupe(grp, proj, true);
    }
    if (bqOptionsList[kProjInfosOn].ivalue) glDrawProjectionInfos(grp, proj, w(), h());
  } else if (calcul) {
    if (!calcul->Draw(nullptr, 0, 0, w(), h())) calcul = nullptr;
  } else if (!modeleGlyphes || modeleGlyphes->count == 0) {
    drawBanner(w(), h());
  }
  needsRedraw = 0;
}
