#include "gui/proj_view.h"

#include <FL/Fl.H>
#include <FL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/element.h"
#include "analyses/modeler_element.h"
#include "core/bq.h"
#include "core/gui_services.h"
#include "core/locale.h"
#include "core/options.h"
#include "gui/gui_bq.h"
#include "gui/main_actions.h"
#include "gui/main_window.h"
#include "gui/toolbars.h"
#include "model/geometry.h"
#include "model/gl_draw.h"
#include "model/gl_draw_spherical.h"
#include "model/gl_overlay.h"
#include "model/modeler.h"
#include "model/projection.h"
#include "model/registry.h"
#include "model/scene.h"
#include "toolkit/daz_draw.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_text.h"
#include "video/video_sequence.h"

ProjView* mainProjView = nullptr;

void (*bq_view_dialog_update)(Projection* p) = nullptr;
void (*bq_props_dialog_update)(Contour* face) = nullptr;
void (*bq_elem_coords_update)(float* points, int n, float* orient) = nullptr;

namespace {

// ---- The element being drawn ----

short modeler = 0;
// Points and their orientation vectors, grown as the user adds points; one
// slot beyond the points taken holds the candidate under the pointer.
std::vector<float> ptsBuf;
std::vector<float> orientBuf;
int ptsBufNb = 0;

// Room for n points; false (and the user told) past what the modeler takes.
bool reservePoints(int n) {
  if (n > kModelerMaxPoints) {
    Bq->notify(getLS("lsk_projview_2", true), kModelerMaxPoints);
    return false;
  }
  if ((int)ptsBuf.size() < 3 * n) {
    size_t size = std::max<size_t>(3 * (size_t)n, std::max<size_t>(ptsBuf.size() * 2, 3 * 500));
    ptsBuf.resize(size, 0.0f);
    orientBuf.resize(size, 0.0f);
  }
  // The record points into the buffers, which may just have moved.
  bq_modeler_data.points = ptsBuf.data();
  bq_modeler_data.orientations = orientBuf.data();
  bq_modeler_data.capacity = (int)(ptsBuf.size() / 3);
  return true;
}

// The scene results drawn alone replaced (null: none), shown again when
// they are dropped.
Groupe* sceneBehind = nullptr;

bool sceneRegistered(Groupe* g) { return g && modeleGlyphes && bqGetGlypheByData(kGlypheModele, g); }

// ---- Pointer and picking state ----

int start_x = 0, start_y = 0, end_x = 0, end_y = 0, last_x = 0, last_y = 0;
bool d_done = false;
bool xor_op_on = false;

constexpr int kMaxPicks = 50;
ProjViewPick clic_selection[kMaxPicks];
int clic_selection_nb = 0;
int old_x = -1, old_y = -1, old_ind = 0;
bool new_selection = false, old_selection = false;
float tmp_pt[3];

int butt = 0;
bool ctrl = false;

// Where a Ctrl+click last showed a result value: the value stays in the
// status bar until the pointer leaves that pixel (FLTK reports a motion at
// the same place right after the release).
bool readoutShown = false;
int readout_x = 0, readout_y = 0;

// Whether the pointer left the pixel of the value shown; it is then no
// longer kept, and cleared as every notice is when nothing replaces it.
bool readoutKept(int x, int y) {
  if (!readoutShown) return false;
  if (x == readout_x && y == readout_y) return true;
  readoutShown = false;
  if (!Fl::has_timeout(notifier_user, nullptr)) Fl::add_timeout(2.0, notifier_user, nullptr);
  return false;
}

constexpr float kNoValue = -999999.0f;
constexpr float kSamePoint = 0.005f;

bool isParallel(const Projection* p) { return p && p->code == kProjParallel; }

bool isSpherical(const Projection* p) { return p && p->code >= kProjIsoaire && p->code <= kProjSolarPaths; }

Contour* pickFace(Groupe* g, int i) {
  if (!g || i < 0 || i >= clic_selection_nb) return nullptr;
  int index = clic_selection[i].face;
  if (index < 0 || index >= g->nbContours) return nullptr;
  return &g->contours[index];
}

void forgetPicks() {
  clic_selection_nb = 0;
  old_x = old_y = -1;
  old_ind = 0;
}

void tellPropsDialog(Contour* face) {
  if (face && bq_props_dialog_update) bq_props_dialog_update(face);
}

void tellViewDialog(Projection* p) {
  if (p && bq_view_dialog_update) bq_view_dialog_update(p);
}

void tellEditor() {
  if (bq_elem_coords_update) bq_elem_coords_update(ptsBuf.data(), ptsBufNb, orientBuf.data());
}

bool nearLastPoint(const float* candidate) {
  if (ptsBufNb < 1) return false;
  const float* last = &ptsBuf[3 * (ptsBufNb - 1)];
  return std::fabs(candidate[0] - last[0]) < kSamePoint && std::fabs(candidate[1] - last[1]) < kSamePoint &&
         std::fabs(candidate[2] - last[2]) < kSamePoint;
}

float optionF(int i) { return bqOptionsList[i].fvalue; }

// A box drawn into the back buffer over the picture, in window pixels.
void boxRect(int h) {
  glColor3f(0.1f, 0.1f, 0.1f);
  glRectf((float)start_x, (float)(h - start_y), (float)end_x, (float)(h - end_y));
  glColor3f(0.5f, 0.5f, 0.3f);
  glFramef((float)start_x, (float)(h - start_y), (float)end_x, (float)(h - end_y));
}

void pushBoxState(int h) {
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glEnable(GL_COLOR_LOGIC_OP);
  glLogicOp(GL_XOR);
  // Window pixels whatever projection the last paint left.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  int w = mainProjView ? mainProjView->w() : h;
  glOrtho(0, w, 0, h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void popBoxState() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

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
  const char* subtitle = getLS("lsk_projview_3", true);
  daz_string_draw(subtitle, 16, w / 2.0f, y, 0);
}

// Results that the paint could not draw because their scene (its faces, its
// site or the climate values) has changed since, a change that did not pass
// through bqMainScenesChanged: the user is told, after the paint (the
// application object holds the message).
void dropUndrawable(Calcul* c) {
  if (Bq && !calculResultsCurrent(c)) Bq->warning("%s", calculStaleText(c));
}

void clearTo(const float* bg) {
  if (bg)
    glClearColor(bg[0], bg[1], bg[2], bg[3]);
  else
    glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

bool isPointsCalcul(const Calcul* c) { return c && c->element && c->element->type == 130; }

bool isHourlyPointsCalcul(const Calcul* c) {
  return isPointsCalcul(c) && c->analysis && (c->analysis->key == 143 || c->analysis->key == 144);
}

int facePointeeDistCompare(const void* a, const void* b) {
  float da = static_cast<const ProjViewPick*>(a)->distance;
  float db = static_cast<const ProjViewPick*>(b)->distance;
  return da > db ? 1 : (da == db ? 0 : -1);
}

// Escape anywhere ends a wait for a point, also when another window of the
// program has the keyboard.
int grabEscapeHandler(int event) {
  if ((event == FL_SHORTCUT || event == FL_KEYDOWN) && Fl::event_key() == FL_Escape && mainProjView &&
      mainProjView->grabState < 0) {
    mainProjView->grabState = 0;
    return 1;
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- state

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
      bgColor(bqOptionsList[kBgColor].farray) {
  reservePoints(500);
}

ProjView::~ProjView() {}

// The translation step follows the scene's size, so a pan moves the same share
// of any scene; screens under 600 pixels count as 600.
void ProjView::groupe(Groupe* g) {
  if (g != grp) forgetPicks();
  grp = g;
  // A scene shown, or a view emptied of scene and results, leaves nothing
  // behind to come back to.
  if (g || !calcul) sceneBehind = nullptr;
  if (!g) return;
  float dx = g->box[3] - g->box[0];
  float dy = g->box[4] - g->box[1];
  float gain = optionF(kProjChangeGain);
  int screen = std::max(daz_screen_height(false), 600);
  if (gain > 0) bqSetOption(kDeltaCoord, std::min(dx, dy) / (screen * gain));
}

void ProjView::showResults(Calcul* c, Projection* p) {
  Groupe* behind = p ? nullptr : grp ? grp : sceneBehind;
  calcul = c;
  groupe(p && c ? c->groupe : nullptr);
  sceneBehind = behind;
  proj = p;
  needsRedraw = 1;
  redraw();
}

void ProjView::dropResults() {
  Calcul* dropped = calcul;
  calcul = nullptr;
  Groupe* back = sceneRegistered(sceneBehind) ? sceneBehind : nullptr;
  sceneBehind = nullptr;
  if (proj) return;
  if (!back && dropped && sceneRegistered(dropped->groupe)) back = dropped->groupe;
  if (!back) return;
  groupe(back);
  proj = &back->view;
  tellViewDialog(proj);
  // The scene list marks the scene shown.
  if (mainWindow) mainWindow->redraw();
  needsRedraw = 1;
  redraw();
}

void ProjView::initSelection() {
  clic_selection_nb = 0;
  old_x = old_y = -1;
  old_ind = 0;
  grabState = 0;
  boxSelecting = zoomBoxing = panning = rotating = 0;
  new_selection = false;
}

void ProjView::reset() {
  if (!proj) return;
  bqResetProjection(proj);
  if (proj->code == kProjPerspective && grp) proj->distance = -2 * grp->box[5];
  needsRedraw = 1;
  redraw();
}

void ProjView::doTranslate() {
  if (!grp || !proj) return;
  cursor(FL_CURSOR_MOVE, FL_BLACK, FL_WHITE);
  panning = 1;
}

int ProjView::undo() {
  if (!modeler || ptsBufNb < 1) return 0;
  ptsBufNb--;
  bq_modeler_data.count = ptsBufNb;
  tellEditor();
  needsRedraw = 1;
  redraw();
  return 1;
}

void ProjView::setEditedElement(short kind, const float* points, int n, const float* orient) {
  if (kind != 0 && n >= 1 && points) {
    modeler = 0;
    ptsBufNb = 0;
    calcul = nullptr;
    if (!proj) return;
    if (!isParallel(proj)) {
      Bq->notify("%s", getLS("lsk_projview_1", true));
      make_current();
      return;
    }
    // An element of more points than the buffers hold grows them first.
    if (!reservePoints(n + 1)) return;
    modeler = kind;
    ptsBufNb = n;
    memcpy(ptsBuf.data(), points, sizeof(float) * 3 * n);
    if (orient)
      memcpy(orientBuf.data(), orient, sizeof(float) * 3 * n);
    else
      std::fill(orientBuf.begin(), orientBuf.begin() + 3 * n, 0.0f);
    bq_modeler_data.kind = kind;
    bq_modeler_data.count = n;
    needsRedraw = 1;
    redraw();
    return;
  }
  if (modeler && ptsBufNb > 0) {
    needsRedraw = 1;
    redraw();
  }
  if (isParallel(proj)) {
    modeler = kind;
    ptsBufNb = std::max(0, kind ? n : 0);
    bq_modeler_data.kind = kind;
    bq_modeler_data.count = ptsBufNb;
  } else {
    modeler = 0;
  }
}

void ProjView::resize(int x, int y, int w, int h) {
  Fl_Gl_Window::resize(x, y, w, h);
  needsRedraw = 1;
  redraw();
}

// ---------------------------------------------------------------- drawing

// Paints the whole picture when asked and on every expose (the back buffer is
// not trusted to survive a swap), then the rubber-band box over it.
void ProjView::draw() {
  // Nothing drawn from here may paint the view again inside this paint; a
  // paint begun all the same finds this one under way and leaves it alone.
  if (GuiPaintScope::active()) return;
  GuiPaintScope held;
  make_current();
  if (!valid()) glInitContext();
  if (!valid() || (damage() & FL_DAMAGE_EXPOSE)) needsRedraw = 1;
  if (needsRedraw) {
    clearTo(bgColor);
    // Results that cannot be drawn are dropped and the scene they were
    // drawn over, or the one they replaced, shows in this same paint: the
    // view never stays blank.
    if (calcul && !drawResults()) {
      dropUndrawable(calcul);
      dropResults();
      clearTo(bgColor);
    }
    if (proj && !calcul) {
      glProjectionToGL(grp, proj, w(), h(), 0, 0);
      if (grp && isSpherical(proj)) {
        glProjeteGroupe(grp, proj, false);
        modeler = 0;
      } else if (grp) {
        glDrawGroupe(grp, proj, true);
        if (modeler && bq_modeler_data.count > 0) {
          glColor4fv(bqOptionsList[kHiliteColor].farray);
          bqModelerPreview(&bq_modeler_data);
        }
      }
    }
    if (proj && bqOptionsList[kProjInfosOn].ivalue) glDrawProjectionInfos(grp, proj, w(), h());
    if (!proj && !calcul && (!modeleGlyphes || modeleGlyphes->count == 0)) drawBanner(w(), h());
    needsRedraw = 0;
    // The box under way goes over the fresh picture.
    if ((boxSelecting || zoomBoxing) && xor_op_on) xor_selection_box_draw(h());
  }
}

bool ProjView::drawResults() {
  if (proj) glProjectionToGL(grp, proj, w(), h(), 0, 0);
  return calcul->Draw(proj, 0, 0, w(), h());
}

void ProjView::draw_overlay() {
  if (!modeler || ptsBufNb < 1 || !proj || !grp) return;
  glProjectionToGL(grp, proj, w(), h(), 0, 0);
  glColor4fv(bqOptionsList[kHiliteColor].farray);
  bqModelerPreview(&bq_modeler_data);
}

// Each paint draws the picture afresh, then the box under way over it (see
// draw): starting and ending a box only change its state, and the end asks
// for a paint without it.
void xor_selection_box_start(int h) {
  if (xor_op_on) return;
  xor_op_on = true;
}

void xor_selection_box_draw(int h) {
  pushBoxState(h);
  boxRect(h);
  popBoxState();
}

void xor_selection_box_end(int h) {
  if (!xor_op_on) return;
  xor_op_on = false;
  if (mainProjView) {
    mainProjView->needsRedraw = 1;
    mainProjView->redraw();
  }
}

// ---------------------------------------------------------------- keys

bool key_event_to_projection(Projection* p, int command, int shift, int key) {
  if (!p) return false;
  const float s = p->code == kProjPerspective ? optionF(kDeltaCoord) : 10.0f;
  const float g = optionF(kProjChangeGain) != 0 ? optionF(kProjChangeGain) : 1.0f;
  const float z = optionF(kZoomFact);
  bool used = true;
  if (command && shift) {
    switch (key) {
      case 'h':
        p->hidden = !p->hidden;
        break;
      case FL_Left:
        bqTranslateProjection(p, -s, 0);
        break;
      case FL_Right:
        bqTranslateProjection(p, s, 0);
        break;
      case FL_Up:
        bqTranslateProjection(p, 0, s);
        break;
      case FL_Down:
        bqTranslateProjection(p, 0, -s);
        break;
      default:
        used = false;
    }
  } else if (command) {
    switch (key) {
      case FL_Right:
        bqRotateProjection(p, 1 / g, 0, 0);
        break;
      case FL_Left:
        bqRotateProjection(p, -1 / g, 0, 0);
        break;
      case FL_Up:
        bqRotateProjection(p, 0, -1 / g, 0);
        break;
      case FL_Down:
        bqRotateProjection(p, 0, 1 / g, 0);
        break;
      case FL_Page_Up:
        bqRotateProjection(p, 0, 0, 1 / g);
        break;
      case FL_Page_Down:
        bqRotateProjection(p, 0, 0, -1 / g);
        break;
      case 'l':
        if (mainProjView) mainProjView->redraw();
        break;
      default:
        used = false;
    }
  } else if (shift && (key == FL_Up || key == FL_Down) && z > 0) {
    bqZoomProjection(p, key == FL_Up ? z : 1 / z);
  } else {
    used = false;
  }
  if (!used) return false;
  tellViewDialog(p);
  if (mainProjView) {
    mainProjView->proj = p;
    mainProjView->needsRedraw = 1;
    mainProjView->redraw();
  }
  return true;
}

// ---------------------------------------------------------------- picking

bool ProjView::getPointMonde(int x, int y, float* out, float z) {
  // A scene without faces has no box to place the point in.
  if (!grp || !proj || grp->nbContours == 0 || grp->box[0] > grp->box[3]) return false;
  // The scene is drawn around the middle of its box at its top. The point is
  // the one the pixel sees at the height z above the box's bottom (so that
  // points on the ground of a scene read their own height, not the top's);
  // a view along the horizon gives the height from the pixel itself.
  const float* axes = bqGetProjectionAxes();
  const float bottom = std::fabs(axes[8]) >= 0.001f ? grp->box[2] - grp->box[5] : 0.0f;
  bqPointEcranToMonde(x - w() / 2.0f, h() / 2.0f - y, out, z + bottom);
  out[0] += (grp->box[0] + grp->box[3]) / 2;
  out[1] += (grp->box[1] + grp->box[4]) / 2;
  out[2] += grp->box[5];
  return true;
}

void ProjView::collectFacesPointees(int x, int y, bool keep) {
  clic_selection_nb = 0;
  float p[3];
  if (!getPointMonde(x, y, p, optionF(kDefaultZValue))) return;
  const float* axes = bqGetProjectionAxes();
  const float* d = axes + 6;
  float eye[3] = {p[0] - 1e6f * d[0], p[1] - 1e6f * d[1], p[2] - 1e6f * d[2]};
  // Every face missed loses its flag, also beyond the fiftieth hit.
  for (int i = 0; i < grp->nbContours; i++) {
    Contour* face = &grp->contours[i];
    float hit[3];
    bool in = IntersectionRayonPlan(eye, d, face->plane, hit) &&
              PointDansContour(hit, face->points, face->count, face->plane);
    if (!in || clic_selection_nb >= kMaxPicks) {
      if (!keep && !in) face->selected = 0;
      continue;
    }
    ProjViewPick& pick = clic_selection[clic_selection_nb++];
    pick.face = i;
    memcpy(pick.point, hit, sizeof hit);
    pick.distance = DistancePoints(eye, hit);
  }
  if (clic_selection_nb < 2) return;
  qsort(clic_selection, clic_selection_nb, sizeof(ProjViewPick), facePointeeDistCompare);
  // Filled faces hide those behind: only the front one can be meant.
  if (proj->hidden || proj->shading) clic_selection_nb = 1;
  Contour* nearest = pickFace(grp, 0);
  float* pl = nearest->plane;
  if (pl[0] * eye[0] + pl[1] * eye[1] + pl[2] * eye[2] + pl[3] < 0)
    for (int k = 0; k < 4; k++) pl[k] = -pl[k];
}

void ProjView::doClicSelection(int x, int y, bool add) {
  if (!grp) return;
  if (!add)
    for (int i = 0; i < clic_selection_nb; i++)
      if (Contour* f = pickFace(grp, i)) f->selected = 0;
  if (clic_selection_nb > 0 && std::abs(old_x - x) <= 4 && std::abs(old_y - y) <= 4) {
    // Clicked again in place: the next face under the pointer.
    if (add) {
      if (Contour* f = pickFace(grp, old_ind)) f->selected = !f->selected;
      old_ind = (old_ind + 1) % clic_selection_nb;
      if (Contour* f = pickFace(grp, old_ind)) f->selected = !f->selected;
    } else {
      old_ind = (old_ind + 1) % clic_selection_nb;
      if (Contour* f = pickFace(grp, old_ind)) f->selected = 1;
    }
    new_selection = true;
    tellPropsDialog(pickFace(grp, old_ind));
    return;
  }
  collectFacesPointees(x, y, add);
  old_x = x;
  old_y = y;
  if (clic_selection_nb == 0) return;
  old_ind = 0;
  Contour* nearest = pickFace(grp, 0);
  nearest->selected = add ? !nearest->selected : 1;
  new_selection = true;
  tellPropsDialog(nearest);
}

void ProjView::doBoxSelection(bool add) {
  if (!grp || !proj) return;
  if (start_x > end_x) std::swap(start_x, end_x);
  if (start_y > end_y) std::swap(start_y, end_y);
  const float cx = (grp->box[0] + grp->box[3]) / 2, cy = (grp->box[1] + grp->box[4]) / 2, cz = grp->box[5];
  for (int i = 0; i < grp->nbContours; i++) {
    Contour* face = &grp->contours[i];
    bool inside = face->count > 1;
    for (int k = 0; k < face->count - 1 && inside; k++) {
      float p[3] = {face->points[3 * k] - cx, face->points[3 * k + 1] - cy, face->points[3 * k + 2] - cz};
      float sx, sy;
      bqPointMondeToEcran(p, &sx, &sy);
      float px = w() / 2.0f + sx, py = h() / 2.0f - sy;
      inside = px >= start_x && px <= end_x && py >= start_y && py <= end_y;
    }
    if (inside) {
      face->selected = add ? !face->selected : 1;
      new_selection = true;
    } else if (!add) {
      face->selected = 0;
    }
  }
}

bool ProjView::getPointMondeOnFace(int x, int y, float* out, float* normal, float z) {
  if (!grp || !proj) return false;
  collectFacesPointees(x, y, true);
  if (clic_selection_nb == 0) {
    if (!getPointMonde(x, y, out, z)) return false;
    out[2] = z;
    if (normal) normal[0] = 0, normal[1] = 0, normal[2] = 1;
    return true;
  }
  int use = 0;
  if (bqOptionsList[kModellerUseSelection].ivalue) {
    for (int i = 0; i < clic_selection_nb; i++) {
      Contour* f = pickFace(grp, i);
      if (f && f->selected) {
        use = i;
        break;
      }
    }
  }
  Contour* face = pickFace(grp, use);
  float p[3];
  if (Fl::event_state(FL_ALT))
    memcpy(p, face->centre, sizeof p);
  else
    memcpy(p, clic_selection[use].point, sizeof p);
  if (Fl::event_state(FL_SHIFT)) p[2] = z;
  float n[3] = {face->plane[0], face->plane[1], face->plane[2]};
  const float* o = Observateur;
  if (n[0] * o[0] + n[1] * o[1] + n[2] * o[2] + face->plane[3] < 0) n[0] = -n[0], n[1] = -n[1], n[2] = -n[2];
  for (int k = 0; k < 3; k++) out[k] = p[k] + 0.1f * n[k];
  if (normal) memcpy(normal, n, sizeof n);
  return true;
}

bool ProjView::pointerPointInNextSlot(int x, int y) {
  if (!reservePoints(ptsBufNb + 1)) return false;
  float* slot = &ptsBuf[3 * ptsBufNb];
  if (!getPointMondeOnFace(x, y, slot, &orientBuf[3 * ptsBufNb], optionF(kDefaultZValue))) return false;
  return !nearLastPoint(slot);
}

int ProjView::grabPoint(float* out, bool onFace) {
  grabState = -1;
  Fl::add_handler(grabEscapeHandler);
  while (grabState < 0 && mainProjView == this) {
    cursor(FL_CURSOR_CROSS);
    Fl::wait(0.05);
    // Escape held down, whichever window has the keyboard.
    if (Fl::get_key(FL_Escape)) grabState = 0;
  }
  Fl::remove_handler(grabEscapeHandler);
  cursor(FL_CURSOR_DEFAULT);
  if (grabState != 1) return 0;
  if (onFace) {
    if (!getPointMondeOnFace(end_x, end_y, out, nullptr, optionF(kDefaultZValue))) return 0;
  } else {
    out[0] = (float)end_x;
    out[1] = (float)end_y;
  }
  return 1;
}

// ---------------------------------------------------------------- zooms

void ProjView::zoomIn() {
  if (grp && proj) {
    if (proj->code == kProjPerspective) {
      key_event_to_projection(proj, 0, 1, FL_Up);
      return;
    }
    zoomBoxing = 1;
    if (!grabPoint(tmp_pt, false)) {
      zoomBoxing = 0;
      xor_op_on = false;
      return;
    }
    float f = optionF(kZoomFact);
    zoomBoxing = 0;
    const int bw = std::abs(end_x - start_x), bh = std::abs(end_y - start_y);
    if (bw > 10 && bh > 10) f = std::min((float)w() / bw, (float)h() / bh);
    const float cx = (start_x + end_x) / 2.0f, cy = (start_y + end_y) / 2.0f;
    // Capped as every zoom is: the scale stays finite.
    if (!(f > 0) || !std::isfinite(f)) f = 1;
    if (proj->scale * f > kProjMaxScale) f = kProjMaxScale / proj->scale;
    proj->panX = (w() / 2.0f - (cx - proj->panX)) * f;
    proj->panY = (cy + proj->panY - h() / 2.0f) * f;
    proj->scale *= f;
    tellViewDialog(proj);
  } else if (isHourlyPointsCalcul(calcul)) {
    bqSetOption(kHourResHeight, bqOptionsList[kHourResHeight].ivalue + 10);
  } else {
    return;
  }
  needsRedraw = 1;
  redraw();
}

void ProjView::zoomOut() {
  if (grp && proj) {
    key_event_to_projection(proj, 0, 1, FL_Down);
    return;
  }
  if (!isHourlyPointsCalcul(calcul)) return;
  bqSetOption(kHourResHeight, std::max(50, bqOptionsList[kHourResHeight].ivalue - 10));
  needsRedraw = 1;
  redraw();
}

// ---------------------------------------------------------------- events

int ProjView::handle(int event) {
  switch (event) {
    case FL_ENTER:
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_LEAVE:
    case FL_DND_RELEASE:
      return 1;
    case FL_PASTE:
      return mainWindow ? mainWindow->dndOp(Fl::event_text(), Fl::event_length()) : 0;
    default:
      break;
  }
  // A run computes in this view's context on the shown scene: no click or
  // key may change its faces, their selection or the view meanwhile.
  if (computation_on && (event == FL_PUSH || event == FL_DRAG || event == FL_RELEASE || event == FL_MOUSEWHEEL ||
                         event == FL_KEYDOWN || event == FL_KEYUP || event == FL_SHORTCUT))
    return 1;
  const int x = Fl::event_x(), y = Fl::event_y();
  if (!proj) {
    if (isPointsCalcul(calcul)) {
      if (event == FL_PUSH) {
        butt = Fl::event_button();
        last_y = y;
        return 1;
      }
      if (event == FL_DRAG) {
        point_results_dy += y - last_y;
        last_y = y;
        needsRedraw = 1;
        redraw();
        return 1;
      }
      if (event == FL_MOUSEWHEEL) {
        point_results_dy -= 2 * Fl::event_dy();
        needsRedraw = 1;
        redraw();
        return 1;
      }
    }
    return Fl_Gl_Window::handle(event);
  }
  make_current();
  // Picking works in the projection state of the last paint: a thumbnail,
  // another view or a computation may have drawn since, so this view's own
  // projection is made current again.
  glProjectionToGL(grp, proj, w(), h(), 0, 0);
  switch (event) {
    case FL_PUSH:
      return handlePush(x, y);
    case FL_RELEASE:
      return handleRelease(x, y);
    case FL_DRAG:
      return handleDrag(x, y);
    case FL_MOVE:
      if (SequencingOn || !isParallel(proj) || !grp) {
        readoutKept(x, y);
        return Fl_Gl_Window::handle(event);
      }
      if (readoutKept(x, y)) return 1;
      end_x = x;
      end_y = y;
      if (getPointMonde(x, y, tmp_pt, optionF(kDefaultZValue))) {
        Bq->notify("x= %.2f, y= %.2f, z= %.2f", tmp_pt[0], tmp_pt[1], tmp_pt[2]);
        make_current();
      }
      return 1;
    case FL_KEYDOWN:
    case FL_SHORTCUT:
      return handleKey(event);
    case FL_MOUSEWHEEL: {
      boxSelecting = 0;
      const int dx = Fl::event_dx(), dy = Fl::event_dy();
      if (dx == 0 && dy == 0) return 1;
      const float kept = optionF(kZoomFact);
      bqSetOption(kZoomFact, 1.2f);
      key_event_to_projection(proj, 0, 1, (dx < 0 || dy < 0) ? FL_Up : FL_Down);
      bqSetOption(kZoomFact, kept);
      return 1;
    }
    default:
      return Fl_Gl_Window::handle(event);
  }
}

int ProjView::handlePush(int x, int y) {
  butt = Fl::event_button();
  start_x = end_x = last_x = x;
  start_y = end_y = last_y = y;
  if (butt != FL_LEFT_MOUSE) {
    boxSelecting = zoomBoxing = panning = rotating = 0;
    d_done = false;
    xor_op_on = false;
    grabState = 0;
    if (butt == FL_RIGHT_MOUSE) {
      rotating = 1;
      return 1;
    }
    if (butt == FL_MIDDLE_MOUSE) {
      panning = 1;
      return 1;
    }
  }
  if (panning) return 1;
  if (grabState < 0) {
    boxSelecting = 0;
    if (zoomBoxing) xor_selection_box_start(h());
    return 1;
  }
  ctrl = Fl::event_state(FL_COMMAND) != 0;
  if (modeler && !ctrl) {
    boxSelecting = 0;
    if (!pointerPointInNextSlot(x, y)) return 1;
    bq_modeler_data.count = ptsBufNb + 1;
    needsRedraw = 1;
    redraw();
    make_current();
    return 1;
  }
  if (calcul && ctrl) {
    boxSelecting = 0;
    probeValue(x, y);
    return 1;
  }
  if (SequencingOn) {
    boxSelecting = 0;
    return 1;
  }
  boxSelecting = isParallel(proj) && grp;
  if (boxSelecting) xor_selection_box_start(h());
  return 1;
}

void ProjView::probeValue(int x, int y) {
  if (!calcul || !calcul->element || !getPointMonde(x, y, tmp_pt, optionF(kDefaultZValue))) return;
  float v = calcul->element->pointResultValue(tmp_pt);
  if (v == kNoValue) return;
  Bq->notify("Point [%.2f %.2f %.2f] : %.2f", tmp_pt[0], tmp_pt[1], tmp_pt[2], v);
  // Kept until the pointer moves, not cleared 2 s after the pointer's
  // earlier notices.
  Fl::remove_timeout(notifier_user);
  readoutShown = true;
  readout_x = x;
  readout_y = y;
  make_current();
}

int ProjView::handleRelease(int x, int y) {
  if (!d_done && Fl::event_button() == FL_RIGHT_MOUSE && x == last_x && y == last_y) {
    bqPopupActionsMenu(x, y - 16);
    rotating = 0;
    return 1;
  }
  // The toolkit sends the pointer's motions gathered, once it is idle: a
  // release read with the last of them (a quick drag on a busy machine)
  // would leave their turn or shift undone, or take a drag for a click. What
  // is left is done first.
  if (rotating) {
    handleDrag(x, y);
    rotating = 0;
    d_done = false;
    return 1;
  }
  if (panning) {
    handleDrag(x, y);
    cursor(FL_CURSOR_DEFAULT);
    panning = 0;
    return 1;
  }
  end_x = x;
  end_y = y;
  if (grabState < 0) {
    if (zoomBoxing) {
      zoomBoxing = 0;
      xor_selection_box_end(h());
    }
    grabState = 1;
    return 1;
  }
  if (boxSelecting) {
    boxSelecting = 0;
    xor_selection_box_end(h());
    new_selection = false;
    const bool add = Fl::event_state(FL_SHIFT) != 0;
    if (std::abs(start_x - end_x) <= 4 && std::abs(start_y - end_y) <= 4)
      doClicSelection(end_x, end_y, add);
    else
      doBoxSelection(add);
    needsRedraw = 1;
    make_current();
    redraw();
    old_selection = new_selection;
    return 1;
  }
  if (modeler && !ctrl && Fl::event_clicks() != 1) {
    if (!pointerPointInNextSlot(x, y)) return 1;
    ptsBufNb++;
    bq_modeler_data.count = ptsBufNb;
    tellEditor();
    make_current();
    needsRedraw = 1;
    redraw();
    return 1;
  }
  if (!old_selection) return Fl_Gl_Window::handle(FL_RELEASE);
  if (grp)
    for (int i = 0; i < grp->nbContours; i++) grp->contours[i].selected = 0;
  new_selection = old_selection = false;
  needsRedraw = 1;
  redraw();
  return 1;
}

int ProjView::handleDrag(int x, int y) {
  const bool box = boxSelecting || zoomBoxing;
  end_x = x;
  end_y = y;
  if (rotating) {
    if (x != last_x || y != last_y) {
      int dx = x - last_x;
      if ((proj->code == kProjParallel || proj->code == kProjPerspective) && start_y < h() / 5) dx = -dx;
      bqRotateProjection(proj, (float)dx, (float)(y - last_y), 0);
      tellViewDialog(proj);
      make_current();
      needsRedraw = 1;
      redraw();
      d_done = true;
    }
  } else if (panning) {
    if (x != last_x || y != last_y) {
      bqTranslateProjection(proj, (float)(x - last_x), (float)(last_y - y));
      tellViewDialog(proj);
      make_current();
      needsRedraw = 1;
      redraw();
    }
  } else if (!box) {
    if (modeler && !ctrl) {
      if (!pointerPointInNextSlot(x, y)) return 1;
      bq_modeler_data.count = ptsBufNb + 1;
      needsRedraw = 1;
      redraw();
      return 1;
    }
    if (ctrl && calcul) {
      probeValue(x, y);
      return 1;
    }
    return Fl_Gl_Window::handle(FL_DRAG);
  } else {
    // The box follows the pointer: the picture is painted again under it.
    needsRedraw = 1;
    redraw();
    if (std::abs(end_x - start_x) <= 2 && std::abs(end_y - start_y) <= 2) return 1;
    if (getPointMonde(end_x, end_y, tmp_pt, optionF(kDefaultZValue)))
      Bq->notify("x= %.2f, y= %.2f, z= %.2f", tmp_pt[0], tmp_pt[1], tmp_pt[2]);
    make_current();
    return 1;
  }
  last_x = end_x;
  last_y = end_y;
  return 1;
}

int ProjView::handleKey(int event) {
  const int key = Fl::event_key();
  if (key == FL_Escape) {
    const bool waiting = grabState < 0;
    grabState = 0;
    if (zoomBoxing) {
      zoomBoxing = 0;
      xor_selection_box_end(h());
      redraw();
      return 1;
    }
    if (panning) {
      cursor(FL_CURSOR_DEFAULT);
      panning = 0;
      redraw();
      return 1;
    }
    if (waiting) return 1;
  }
  ctrl = Fl::event_state(FL_COMMAND) != 0;
  if (key_event_to_projection(proj, ctrl, Fl::event_state(FL_SHIFT) != 0, key)) return 1;
  if (ctrl && key == 'z') {
    undo();
    return 1;
  }
  if (!grp) return Fl_Gl_Window::handle(event);
  if (key == FL_Delete || key == FL_BackSpace) {
    if (!grp->delSelection()) return 1;
    // The faces moved: what was picked no longer points at them.
    forgetPicks();
    new_selection = old_selection = false;
    grp->modified = 1;
    WS_changed_p = 1;
    bqMainScenesChanged();
    needsRedraw = 1;
    redraw();
    return 1;
  }
  return Fl_Gl_Window::handle(event);
}

// ---------------------------------------------------------------- for tests

int projViewPickCount() { return clic_selection_nb; }
const ProjViewPick* projViewPicks() { return clic_selection; }
short projViewModeler() { return modeler; }
int projViewPointCount() { return ptsBufNb; }
const float* projViewPoints() { return ptsBuf.data(); }
const float* projViewOrients() { return orientBuf.data(); }
void projViewBox(int* x0, int* y0, int* x1, int* y1) {
  *x0 = start_x;
  *y0 = start_y;
  *x1 = end_x;
  *y1 = end_y;
}
