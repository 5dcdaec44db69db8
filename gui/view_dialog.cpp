#include "gui/view_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analyses/eras_solar.h"
#include "core/bq.h"
#include "core/gui_services.h"
#include "core/key_labels.h"
#include "core/locale.h"
#include "core/options.h"
#include "gui/field_check.h"
#include "gui/help_window.h"
#include "gui/main_actions.h"
#include "gui/main_window.h"
#include "gui/proj_view.h"
#include "gui/toolbars.h"
#include "gui/window_place.h"
#include "model/gl_draw.h"
#include "model/scene.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_widgets.h"

bq_view_dialog* viewDiag = nullptr;
dazChoice* proj_m = nullptr;
dazMenuButton* stored_view_m = nullptr;
dazFloatField *view_vuex = nullptr, *view_vuey = nullptr, *view_vuez = nullptr;
dazButton* get_vue = nullptr;
dazFloatField *view_visx = nullptr, *view_visy = nullptr, *view_visz = nullptr;
dazButton* get_vis = nullptr;
dazField* bg_solar = nullptr;
dazButton* get_bg_solar = nullptr;
dazIntField *bg_solar_x = nullptr, *bg_solar_y = nullptr;
dazFloatField* bg_solar_scale = nullptr;
dazButton* up_proj = nullptr;
dazFloatField* view_scale = nullptr;
dazCheckButton* view_hidden = nullptr;
dazCheckButton* view_xray = nullptr;
dazCheckButton* shd_on = nullptr;
bq_day_counter* shd_day = nullptr;
bq_hour_counter* shd_hr = nullptr;
Projection stored_view_list[kStoredViews];
int stored_view_count = 0;

void view_dialog_keys_first();

namespace {

Projection _a_proj;
Projection* _edited_proj = nullptr;
int _type = 0;
unsigned char _shading = 0;

constexpr int kHeightNoPane = 205;
constexpr int kLabelRoom = 30;  // added left of every widget
constexpr int kHeightPane = 260;

bool spherical(int code) { return code >= kProjIsoaire && code <= kProjSolarPaths; }

bool mainViewParallel() {
  return mainProjView && mainProjView->proj && mainProjView->proj->code == kProjParallel;
}

// The top bar's projection items as plain text: there they carry icons,
// which a choice cannot show.
Fl_Menu_Item* typeMenu() {
  static Fl_Menu_Item items[8];
  int n = 0;
  for (const Fl_Menu_Item* m = BQ_projection_menu; m->user_data() && n < 7; m++, n++) {
    const long code = (long)(intptr_t)m->user_data();
    items[n] = {Key2Str((int)code), 0, nullptr, m->user_data(), m->flags & FL_MENU_DIVIDER, FL_NORMAL_LABEL,
                0, 12, 0};
  }
  items[n] = {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0};
  return items;
}

dazFloatField* floatField(int x, int y, const char* label) {
  dazFloatField* f = new dazFloatField(x, y, 60, 20);
  if (label) f->copy_label(label);
  return f;
}

dazButton* arrowButton(int x, int y, const char* label, const char* tip, long code) {
  dazButton* b = new dazButton(x, y, 18, 20, label);
  b->labelsize(6);
  b->tooltip(tip);
  b->callback(view_dis_callback, (void*)code);
  return b;
}

void setActive(Fl_Widget* w, bool on) {
  if (on)
    w->activate();
  else
    w->deactivate();
}

// The view follows navigation only while the dialog is on screen.
void viewNavigated(Projection* p) {
  if (viewDiag && viewDiag->shown()) update_view_diag(p);
}

void buildDialog() {
  bq_view_dialog_update = viewNavigated;
  view_dialog_keys_first();
  viewDiag = new bq_view_dialog(50, 50, 305, kHeightNoPane, "View");
  viewDiag->begin();
  proj_m = new dazChoice(80, 2, 160, 22, "Type :");
  proj_m->tooltip("Select view (default values)");
  proj_m->menu(typeMenu());
  proj_m->callback(view_dis_callback, (void*)60);
  stored_view_m = new dazMenuButton(245, 3, 18, 20);
  stored_view_m->tooltip("Select a stored view");
  stored_view_m->add("Clear");
  stored_view_m->callback(view_dis_callback, (void*)1000);
  view_vuex = floatField(80, 30, "View point :");
  view_vuey = floatField(142, 30, nullptr);
  view_vuez = floatField(203, 30, nullptr);
  get_vue = arrowButton(265, 30, "@4->", "Get view point", 200);
  view_visx = floatField(80, 60, "Target point :");
  view_visy = floatField(142, 60, nullptr);
  view_visz = floatField(203, 60, nullptr);
  get_vis = arrowButton(265, 60, "@4->", "Get target point", 201);
  bg_solar = new dazField(80, 60, 183, 20, "Background :");
  get_bg_solar = arrowButton(265, 60, "@4->", "Get background image", 3000);
  bg_solar_x = new dazIntField(142, 90, 60, 20, "Image center offset [pix] :");
  bg_solar_y = new dazIntField(203, 90, 60, 20);
  bg_solar_scale = floatField(80, 120, "Image scale :");
  up_proj = arrowButton(283, 60, "@8->", "Up projection", 202);
  view_scale = floatField(80, 145, "Scale :");
  view_hidden = new dazCheckButton(170, 120, 20, 20, "Hidden mode");
  view_xray = new dazCheckButton(170, 145, 20, 20, "X-Ray mode");
  shd_on = new dazCheckButton(70, 180, 20, 20, "Shading mode");
  shd_on->value(0);
  shd_on->box(FL_FLAT_BOX);
  shd_on->color(viewDiag->color());
  shd_on->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  shd_on->callback(view_dis_callback, (void*)2000);
  Fl_Group* pane = new Fl_Group(1, 197, 300, 60);
  shd_day = new bq_day_counter(80, 210, 170, 20, "Day :");
  shd_day->callback(shd_dis_callback, (void*)2001);
  shd_hr = new bq_hour_counter(80, 235, 170, 20, "Local time :");
  shd_hr->day = (int)shd_day->value();
  shd_hr->callback(shd_dis_callback, (void*)2002);
  pane->resizable(nullptr);
  pane->end();
  dazReturnButton* apply =
      new dazReturnButton(viewDiag->w() - 100, viewDiag->h() - 30, 80, 25, "Apply");
  apply->labelsize(12);
  apply->tooltip("Apply (and store) the edited view");
  apply->callback(view_dis_callback, (void*)62);
  diag_help_button(viewDiag, view_dis_callback);
  viewDiag->end();
  viewDiag->resizable(nullptr);
  // The background's labels ("Image center offset [pix] :") are wider than
  // the room left of their fields: every widget stands further right, in a
  // window as much wider, so that no label is cut at the window's edge.
  viewDiag->size(viewDiag->w() + kLabelRoom, viewDiag->h());
  for (int i = 0; i < viewDiag->children(); i++) {
    Fl_Widget* c = viewDiag->child(i);
    c->position(c->x() + kLabelRoom, c->y());
  }
  viewDiag->set_non_modal();
  if (mainWindow)
    bq_place_dialog(viewDiag, mainWindow->x() + mainWindow->w() - 5 - viewDiag->w(), mainWindow->y() + 31);
}

// Values loaded into the fields are shown in their normal colour, whatever
// was refused before.
void clearRefusals() {
  dazFloatField* fields[] = {view_vuex, view_vuey, view_vuez, view_visx, view_visy, view_visz,
                             bg_solar_x, bg_solar_y, bg_solar_scale, view_scale};
  for (dazFloatField* f : fields) bq_field_mark_accepted(f);
}

void showBackgroundWidgets(bool on) {
  Fl_Widget* ws[] = {bg_solar, bg_solar_x, bg_solar_y, bg_solar_scale, get_bg_solar};
  for (Fl_Widget* w : ws) on ? w->show() : w->hide();
}

// A scale below a hundredth in significant digits rather than in the
// field's four decimals, which would show it as 0.
void showScale(float scale) {
  if (scale > 0 && scale < 0.01f) {
    char text[32];
    snprintf(text, sizeof text, "%.4g", (double)scale);
    static_cast<Fl_Input_*>(view_scale)->value(text);
  } else {
    view_scale->value(scale);
  }
}

void fillPoints(const Projection& p) {
  view_vuex->value(p.pv[0]);
  view_vuey->value(p.pv[1]);
  view_vuez->value(p.pv[2]);
  view_visx->value(p.target[0]);
  view_visy->value(p.target[1]);
  view_visz->value(p.target[2]);
}

// The label of a stored view.
void storedLabel(char* text, int size, const Projection& p, int n) {
  const char* type = Key2Str(p.code);
  const char* hidden = p.hidden ? " (H)" : "";
  if (p.code == kProjParallel)
    snprintf(text, size, "%i: %s (%.2f %.2f) %.2f%s%s", n, type, p.pv[0], p.target[0], p.scale, hidden,
             p.shading ? " (Sh)" : "");
  else if (p.code == kProjSolarPaths)
    snprintf(text, size, "%i: %s (%.2f %.2f %.2f) %.2f%s", n, type, p.pv[0], p.pv[1], p.pv[2], p.scale, hidden);
  else
    snprintf(text, size, "%i: %s (%.2f %.2f %.2f , %.2f %.2f %.2f) %.2f%s%s", n, type, p.pv[0], p.pv[1], p.pv[2],
             p.target[0], p.target[1], p.target[2], p.scale, hidden,
             p.code == kProjPerspective && p.shading ? " (Sh)" : "");
}

// Menu text taken as it stands ('/' would open a submenu).
void addStored(const char* label, void* data) {
  char escaped[512];
  int k = 0;
  for (const char* c = label; *c && k < (int)sizeof escaped - 2; c++) {
    if (*c == '/' || *c == '\\' || *c == '&' || *c == '_') escaped[k++] = '\\';
    escaped[k++] = *c;
  }
  escaped[k] = 0;
  stored_view_m->add(escaped, 0, nullptr, data);
}

void clearStored() {
  stored_view_m->clear();
  stored_view_m->add("Clear");
  stored_view_count = 0;
}

void recallStored(const Projection* stored) {
  if (!mainProjView || !mainProjView->grp) return;
  Projection* own = &mainProjView->grp->view;
  *own = *stored;
  proj_to_view_diag(own, false, false);
  mainProjView->proj = own;
  mainProjView->needsRedraw = 1;
  mainProjView->redraw();
}

void redrawView() {
  if (!mainProjView) return;
  mainProjView->needsRedraw = 1;
  mainProjView->redraw();
}

}  // namespace

void bqViewDialog(const Projection* p) {
  if (!p) return;
  if (!viewDiag) buildDialog();
  viewDiag->show();
  proj_to_view_diag(p, false, p == bqGetDefaultProjection(p->code));
  // Keys typed in the dialog move the view until a field is clicked.
  Fl::focus(viewDiag);
}

void show_shade_pane(bool on) {
  if (!viewDiag) return;
  if (on) {
    if (viewDiag->h() > 209) return;
    viewDiag->size_range(viewDiag->w(), kHeightPane, viewDiag->w(), kHeightPane);
    viewDiag->size(viewDiag->w(), kHeightPane);
  } else {
    if (viewDiag->h() < 211) return;
    shd_on->value(0);
    viewDiag->size_range(viewDiag->w(), kHeightNoPane, viewDiag->w(), kHeightNoPane);
    viewDiag->size(viewDiag->w(), kHeightNoPane);
  }
}

void proj_to_view_diag(const Projection* p, bool keepMenu, bool resetPan) {
  if (!p || !viewDiag) return;
  const bool sameFamily = spherical(p->code) && spherical(_type);
  _a_proj = *p;
  _edited_proj = &_a_proj;
  _type = p->code;
  _shading = p->shading;
  if (resetPan) _a_proj.panX = _a_proj.panY = 0;
  if (!keepMenu) setMenuValueByData(proj_m, p->code);
  if (!(keepMenu && sameFamily)) clearRefusals();
  showBackgroundWidgets(false);
  shd_on->value(_shading);
  if (p->code == kProjParallel || p->code == kProjPerspective) {
    shd_on->show();
    show_shade_pane(_shading);
    Fl_Widget* hide[] = {get_vue, get_vis, up_proj, view_vuex, view_vuey, view_visx, view_visy};
    for (Fl_Widget* w : hide) w->hide();
    view_vuez->show();
    view_vuez->label("Rotation around : oZ [deg] :");
    view_visz->show();
    view_visz->label("oX [deg] :");
    view_scale->label("Scale :");
    view_vuez->value(p->pv[0]);
    view_visz->value(p->target[0]);
  } else {
    _shading = 0;
    show_shade_pane(false);
    shd_on->hide();
    view_scale->label("Ray [pix] :");
    get_vue->show();
    setActive(get_vue, mainViewParallel());
    view_vuex->show();
    view_vuey->show();
    view_vuez->show();
    view_vuez->label(nullptr);
    if (p->code == kProjSolarPaths) {
      get_vis->hide();
      up_proj->hide();
      Fl_Widget* targets[] = {view_visx, view_visy, view_visz};
      for (Fl_Widget* w : targets) w->hide();
      showBackgroundWidgets(true);
      bg_solar_scale->value(solarPathsFisheyeImage.scale);
    } else {
      get_vis->show();
      up_proj->show();
      setActive(get_vis, mainViewParallel());
      Fl_Widget* targets[] = {view_visx, view_visy, view_visz};
      for (Fl_Widget* w : targets) w->show();
      view_visz->label(nullptr);
    }
    if (keepMenu && sameFamily) {
      viewDiag->redraw();
      return;
    }
    fillPoints(_a_proj);
  }
  showScale(_a_proj.scale);
  view_hidden->value(p->hidden);
  view_xray->value(p->xray);
  viewDiag->redraw();
}

void update_view_diag(const Projection* p) {
  if (!p || !viewDiag || p->code != _type) return;
  clearRefusals();
  if (p->code == kProjParallel || p->code == kProjPerspective) {
    view_vuez->value(p->pv[0]);
    view_visz->value(p->target[0]);
  } else if (p->code == kProjSolarPaths) {
    view_vuex->value(p->pv[0]);
    view_vuey->value(p->pv[1]);
    view_vuez->value(p->pv[2]);
  } else {
    fillPoints(*p);
  }
  showScale(p->scale);
  view_hidden->value(p->hidden);
  view_xray->value(p->xray);
  _a_proj.panX = p->panX;
  _a_proj.panY = p->panY;
  _a_proj.distance = p->distance;
}

void SET_DIR_SOLEIL() {
  if (!shd_day || !shd_hr) return;
  const float hour = (float)shd_hr->value();
  const int day = (int)shd_day->value();
  // Without a scene shown the settings' site stands in.
  _site_props site;
  memset(&site, 0, sizeof site);
  if (mainProjView && mainProjView->grp) {
    site = mainProjView->grp->site;
  } else {
    site.latitude = bqOptionsList[kLatitude].fvalue;
    site.longitude = bqOptionsList[kLongitude].fvalue;
    site.altitude = bqOptionsList[kAltitude].fvalue;
    site.gmtOffset = bqOptionsList[kGMTOffset].ivalue;
  }
  if (bqErasDirectionSoleil(day, hour, &site, dirSoleil.dir)) {
    const bool saving = siteDaylightSaving(site, day);
    char name[64];
    snprintf(name, sizeof name, "%s", bqErasNomJour((short)day));
    snprintf(dirSoleil.label, sizeof dirSoleil.label, "[%s, %s, DayLight saving %s]", name,
             FORMAT_TIME(day, hour, site.longitude, site.gmtOffset, saving), saving ? "ON" : "OFF");
    dirSoleil.valid = 1;
  } else {
    snprintf(dirSoleil.label, sizeof dirSoleil.label, "-");
    dirSoleil.valid = 0;
  }
}

namespace {

// What the fields take. Coordinates within the scenes' boxes; the rotations
// of parallel and perspective views as navigation keeps them; the
// solar-paths background image within what it can be drawn at; the scale or
// ray below.
const bq_field_range kCoordRange = {-1e8, 1e8, false, false};
const bq_field_range kZRotationRange = {-360, 360, false, false};
const bq_field_range kXRotationRange = {0, 90, false, false};
const bq_field_range kImageScaleRange = {0.001, 1000, false, false};
const bq_field_range kImageOffsetRange = {-100000, 100000, false, true};

// A view draws something while what it shows is at least this many pixels
// across: the scene of a parallel or perspective view, the horizon circle of
// a spherical one. Below it everything shrinks into a pixel or less.
constexpr double kDrawnPixels = 2;

// What the scale or ray takes: up to where zooming stops, down to where the
// view still draws. A parallel scale is in pixels per scene unit, so its
// least depends on the scene shown (without one, on the widest box the
// coordinates allow); a ray is in pixels.
// The least is rounded up to three digits, so that the number the message
// gives is itself taken.
bq_field_range scaleRange() {
  if (spherical(_type)) return {kDrawnPixels / 2, kProjMaxScale, false, false};
  double widest = 2 * kCoordRange.maximum;
  if (const Groupe* scene = mainProjView ? mainProjView->grp : nullptr) {
    const double sides = std::fmax(std::fmax(scene->box[3] - scene->box[0], scene->box[4] - scene->box[1]),
                                   scene->box[5] - scene->box[2]);
    if (sides > 0 && sides <= widest) widest = sides;
  }
  const double least = kDrawnPixels / widest;
  const double digit = std::pow(10.0, std::floor(std::log10(least)) - 2);
  char text[32];
  snprintf(text, sizeof text, "%.3g", std::ceil(least / digit) * digit);
  return {strtod(text, nullptr), kProjMaxScale, false, false};
}

// The three fields of a point, named after the label of the first.
bool readPoint(dazFloatField* x, dazFloatField* y, dazFloatField* z, const char* name, float* out) {
  dazFloatField* fields[3] = {x, y, z};
  const char* axes[3] = {" (x)", " (y)", " (z)"};
  for (int k = 0; k < 3; k++)
    if (!bq_field_take(fields[k], kCoordRange, &out[k], (std::string(name) + axes[k]).c_str())) return false;
  return true;
}

// An offset of the background image; a field left empty is no offset.
bool readOffset(dazIntField* field, const char* name, int* out) {
  const char* text = static_cast<Fl_Input_*>(field)->value();
  if (!text || text[strspn(text, " ")] == 0) {
    *out = 0;
    return true;
  }
  double v = 0;
  if (!bq_field_take(field, kImageOffsetRange, &v, name)) return false;
  *out = (int)v;
  return true;
}

// A spherical view looks from its view point towards its target: the same
// point gives it no direction.
bool distinctTarget(const Projection& p) {
  if (p.pv[0] != p.target[0] || p.pv[1] != p.target[1] || p.pv[2] != p.target[2]) return true;
  Bq->warning(getLS("lsk_view_cb_2", true), (double)p.pv[0], (double)p.pv[1], (double)p.pv[2]);
  bq_field_mark_refused(view_visx);
  return false;
}

// The fields of the edited type read into p, each checked; false (the user
// told which field and why) when one is refused, p then half filled.
bool readView(Projection& p, float* imageScale, int* imageX, int* imageY) {
  // Only the field refused now shows red.
  clearRefusals();
  if (_type == kProjParallel || _type == kProjPerspective) {
    if (!bq_field_take(view_vuez, kZRotationRange, &p.pv[0]) ||
        !bq_field_take(view_visz, kXRotationRange, &p.target[0]))
      return false;
  } else {
    if (!readPoint(view_vuex, view_vuey, view_vuez, "View point", p.pv)) return false;
    if (_type == kProjSolarPaths) {
      if (!readOffset(bg_solar_x, "Image center offset [pix] (x)", imageX) ||
          !readOffset(bg_solar_y, "Image center offset [pix] (y)", imageY) ||
          !bq_field_take(bg_solar_scale, kImageScaleRange, imageScale))
        return false;
    } else if (!readPoint(view_visx, view_visy, view_visz, "Target point", p.target) || !distinctTarget(p)) {
      return false;
    }
  }
  return bq_field_take(view_scale, scaleRange(), &p.scale);
}

}  // namespace

void view_apply() {
  if (mainProjView && mainProjView->calcul && mainProjView->proj && spherical(_type)) {
    Bq->info("%s", getLS("lsk_view_cb_1", true));
    return;
  }
  if (!_edited_proj) return;
  // Nothing changes, not even the background image, unless every field is
  // taken.
  Projection read = _a_proj;
  float imageScale = 1.0f;
  int imageX = 0, imageY = 0;
  if (!readView(read, &imageScale, &imageX, &imageY)) return;
  if (_type == kProjSolarPaths) setSolarPathsFisheyeImage(bg_solar->value(), imageX, imageY, imageScale);
  _a_proj = read;
  Projection& p = _a_proj;
  p.hidden = view_hidden->value() ? 1 : 0;
  p.xray = view_xray->value() ? 1 : 0;
  p.shading = _shading;
  p.code = (int16_t)_type;

  const int slot = stored_view_count % kStoredViews;
  stored_view_list[slot] = p;
  char label[300];
  storedLabel(label, sizeof label, p, stored_view_count + 1);
  // The oldest view leaves the menu when the ring is full.
  if (stored_view_count > kStoredViews - 1) stored_view_m->remove(1);
  addStored(label, &stored_view_list[slot]);
  stored_view_count++;

  if (!mainProjView || !mainProjView->proj) return;
  if (_shading) SET_DIR_SOLEIL();
  setActive(get_vue, _type == kProjParallel);
  setActive(get_vis, _type == kProjParallel);
  *mainProjView->proj = p;
  redrawView();
  Fl::focus(viewDiag);
}

void view_dis_callback(Fl_Widget* w, void* data) {
  switch ((int)(intptr_t)data) {
    case 60: {
      const int type = (int)getMenuDataValue(proj_m);
      if (!type || type == _type) return;
      proj_to_view_diag(bqGetDefaultProjection(type), true, true);
      break;
    }
    case 57: bqHelpDialog("bq_view_win.html", nullptr); break;
    case 62: view_apply(); break;
    case 200:
    case 201: {
      float point[3];
      if (!mainProjView || mainProjView->grabPoint(point, true) != 1) return;
      const bool vue = (intptr_t)data == 200;
      (vue ? view_vuex : view_visx)->value(point[0]);
      (vue ? view_vuey : view_visy)->value(point[1]);
      (vue ? view_vuez : view_visz)->value(point[2]);
      viewDiag->show();
      break;
    }
    case 202:
      view_visx->value(view_vuex->value());
      view_visy->value(view_vuey->value());
      view_visz->value(view_vuez->value() + 1);
      break;
    case 1000: {
      const Fl_Menu_Item* item = stored_view_m->mvalue();
      if (!item) return;
      if (!item->user_data())
        clearStored();
      else
        recallStored(static_cast<const Projection*>(item->user_data()));
      break;
    }
    case 2000:
      _shading = shd_on->value() ? 1 : 0;
      show_shade_pane(_shading);
      break;
    case 3000: {
      const char* path = daz_get_file(0, open_files_types[3], nullptr);
      if (path) bg_solar->value(path);
      break;
    }
    default: break;
  }
  (void)w;
}

void shd_dis_callback(Fl_Widget*, void* data) {
  if (!mainProjView || !mainProjView->proj || spherical(mainProjView->proj->code)) return;
  SET_DIR_SOLEIL();
  shd_hr->day = (int)shd_day->value();
  if ((int)(intptr_t)data == 2001) shd_hr->redraw();
  mainProjView->proj = mainProjView->proj;
  redrawView();
}

namespace {

// A key other than Enter, applied to the main view's projection when it
// moves it.
bool keyToView() {
  if (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter || !mainProjView || !mainProjView->proj)
    return false;
  const int state = Fl::event_state();
  return key_event_to_projection(mainProjView->proj, (state & FL_COMMAND) != 0, (state & FL_SHIFT) != 0,
                                 Fl::event_key());
}

// FLTK hands a key to the focused field first, and the fields take the
// arrows themselves: keys typed anywhere in the dialog reach the view
// before them.
Fl_Event_Dispatch previous_dispatch = nullptr;
int viewDispatch(int event, Fl_Window* window) {
  if (event == FL_KEYBOARD && viewDiag && window == viewDiag && keyToView()) {
    Fl::focus(viewDiag);
    return 1;
  }
  return previous_dispatch ? previous_dispatch(event, window) : Fl::handle_(event, window);
}

}  // namespace

void view_dialog_keys_first() {
  if (Fl::event_dispatch() == viewDispatch) return;
  previous_dispatch = Fl::event_dispatch();
  Fl::event_dispatch(viewDispatch);
}

// Keys the fields left go to the view too.
int bq_view_dialog::handle(int event) {
  if (event == FL_KEYDOWN && keyToView()) {
    take_focus();
    return 1;
  }
  return bq_dialog::handle(event);
}
