/*
 * Keeps the list of loaded scenes beside the main view, with a thumbnail, a popup menu and a
 * properties dialog for them. A double click hands a scene to mainProjView, which then holds
 * pointers into it, so removal first clears the view, then disposes the registry entry, then
 * refreshes whatever listed it. The menu and the dialog are each built once and reused: _cur_grp
 * carries the clicked scene to the menu callback, the dialog's user_data carries the edited one to
 * its buttons. Typed properties reach the scene only after each number field has been accepted.
 */
#include "gui/scene_list.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/fl_draw.H>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/eras_solar.h"
#include "core/bq.h"
#include "core/key_labels.h"
#include "core/locale.h"
#include "analyses/calcul.h"
#include "gui/courbes_dialog.h"
#include "gui/field_check.h"
#include "gui/help_window.h"
#include "gui/main_actions.h"
#include "gui/main_window.h"
#include "gui/proj_view.h"
#include "gui/toolbars.h"
#include "gui/view_dialog.h"
#include "io/scene_export.h"
#include "model/gl_thumbnail.h"
#include "model/registry.h"
#include "model/scene.h"
#include "core/site_ranges.h"
#include "toolkit/daz_date.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_widgets.h"

bq_groupe_browser* groupeListe = nullptr;
dazMenuButton* groupes_m = nullptr;
// The scene under the right click. It is set just before the menu pops up and cleared just after,
// so it means something only inside groupes_menu_cb.
Groupe* _cur_grp = nullptr;
bq_dialog* groupe_diag = nullptr;
dazFloatField* units = nullptr;
dazFloatField* g_lat = nullptr;
dazFloatField* g_long = nullptr;
dazFloatField* g_alt = nullptr;
dazFloatField* g_hindrance_sunrise = nullptr;
dazFloatField* g_hindrance_sunset = nullptr;
dazIntField* g_gmt_offset = nullptr;
Fl_Date_Input* dls_start = nullptr;
Fl_Date_Input* dls_end = nullptr;

// The user data of each entry is the code that groupes_menu_cb switches on; the entry with a null
// text ends the array, as FLTK requires.
Fl_Menu_Item groupes_menu[] = {
    {"Remove", 0, nullptr, (void*)59, 0, FL_NORMAL_LABEL, 0, 12, FL_BLACK},
    {"Remove all selected", 0, nullptr, (void*)2000, FL_MENU_DIVIDER, FL_NORMAL_LABEL, 0, 12, FL_BLACK},
    {"Properties...", 0, nullptr, (void*)55, 0, FL_NORMAL_LABEL, 0, 12, FL_BLACK},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0}};

namespace {

// The scene of a registry row.
Groupe* sceneOf(void* item) { return item ? static_cast<Groupe*>(static_cast<Glyphe*>(item)->data) : nullptr; }

// The view shows this scene, bare (no computation over it).
bool shownBare(Groupe* scene) { return mainProjView && mainProjView->grp == scene && !mainProjView->calcul; }

}  // namespace

// ---------------------------------------------------------------- the list

bq_groupe_browser::bq_groupe_browser(int x, int y, int w, int h, const char* label)
    : bq_glyphe_browser(x, y, w, h, label), titleH(17), thumbH(50) {
  box(FL_FLAT_BOX);
  // Two thirds of the window's colour and one third white. The selection colour is the same as the
  // background because item_draw marks a selected row with a red frame instead.
  Fl_Color background = fl_color_average(mainWindow ? mainWindow->color() : FL_DARK2, FL_WHITE, 0.67f);
  color(background);
  selection_color(background);
  textfont(0);
  textcolor(FL_BLACK);
  textsize(11);
  // One scene list exists: its menu is made with it, outside any window,
  // once for the program.
  if (groupes_m) return;
  // FLTK adds a new widget to the current group. With none current, the menu stays out of the
  // window being built, and the former group is restored afterwards so that the caller's later
  // widgets still land in it.
  Fl_Group* current = Fl_Group::current();
  Fl_Group::current(nullptr);
  groupes_m = new dazMenuButton(0, 0, 20, 20, "Scene actions");
  groupes_m->color(daz_on_color);
  groupes_m->labelfont(FL_BOLD);
  groupes_m->box(FL_FLAT_BOX);
  setMenuItemsIcones(groupes_menu);
  groupes_m->menu(groupes_menu);
  groupes_m->callback(groupes_menu_cb);
  groupes_m->type(Fl_Menu_Button::POPUP3);
  groupes_m->hide();
  Fl_Group::current(current);
}

bq_groupe_browser::~bq_groupe_browser() {}

// Every row has the same height, 17 + 50 = 67 pixels with the constructor's values: the title
// strip, then the thumbnail.
int bq_groupe_browser::item_height(void*) const { return titleH + thumbH; }

int bq_groupe_browser::item_width(void*) const { return w() - 2; }

void bq_groupe_browser::item_draw(void* item, int x, int y, int w, int h) const {
  if (!live(item)) return;
  const Glyphe* g = static_cast<const Glyphe*>(item);
  fl_font(textfont(), textsize());
  // Only the scene is compared here, so the title stays highlighted while a computation is shown
  // over it, unlike the test of shownBare.
  if (mainProjView && mainProjView->grp == g->data) {
    fl_color(FL_DARK_BLUE);
    fl_rectf(x + 2, y + 2, w - 4, titleH - 2);
    fl_color(FL_WHITE);
  } else {
    fl_color(fl_rgb_color(230, 230, 230));
    fl_rectf(x + 2, y + 2, w - 5, titleH - 2);
    fl_color(textcolor());
  }
  // fl_draw takes the baseline of the text: at size 11 it lies 13 pixels below the top of the row,
  // within the 17-pixel title strip.
  fl_draw(g->title ? g->title : "", x + 3, y + textsize() + 2);
  // The image carries no size of its own. Width, height and the 3 bytes per pixel given here have
  // to agree with what bqSetGlypheVignette allocates and draws.
  if (g->thumbnail) fl_draw_image(g->thumbnail, x + 1, y + h - thumbH + 1, this->w() - 3, thumbH - 2, 3);
  fl_color(g->selected ? FL_RED : (Fl_Color)39);
  fl_rect(x + 1, y + 1, w - 2, h - 1);
}

void bq_groupe_browser::update() {
  new_list();
  position(0);
  check_none();
  // Handles pending events and redraws before returning, so other callbacks can run inside this
  // call; callers should have their own state in order first.
  Fl::wait(0);
}

int bq_groupe_browser::handle(int event) {
  // While a computation runs the list takes no event at all, which also keeps its menu and double
  // clicks from changing scenes under it.
  if (computation_on) return 0;
  switch (event) {
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_LEAVE:
    case FL_DND_RELEASE:
      // Answering 1 accepts the drag, and FLTK then delivers the dropped text as the FL_PASTE
      // below. During a load the drop is refused.
      return bq_loading_on ? 0 : 1;
    case FL_PASTE:
      return mainWindow ? mainWindow->dndOp(Fl::event_text(), Fl::event_length()) : 0;
    case FL_PUSH:
      if (Fl::event_button() == FL_RIGHT_MOUSE) {
        void* item = item_at_y(Fl::event_y());
        if (!item) break;
        groupes_m->value(0);
        groupes_m->position(Fl::event_x_root(), Fl::event_y_root());
        _cur_grp = sceneOf(item);
        // popup() returns only once the menu is closed and the callback of the chosen entry has
        // run, which is why _cur_grp can be cleared on the next line.
        groupes_m->popup();
        _cur_grp = nullptr;
        return 1;
      }
      break;
    default:
      break;
  }
  return bq_glyphe_browser::handle(event);
}

void bq_groupe_browser::double_click(void* item) {
  Groupe* scene = sceneOf(item);
  if (!scene || !mainProjView) return;
  if (!shownBare(scene)) {
    mainProjView->groupe(scene);
    mainProjView->calcul = nullptr;
    // The view works on the scene's own projection, not on a copy, so this pointer must not
    // outlive the scene; remove_groupe resets it.
    mainProjView->proj = &scene->view;
    mainProjView->needsRedraw = 1;
    mainProjView->redraw();
    bqMainViewFollows();
  }
  // The double-clicked row becomes the only selected one.
  check_none();
  static_cast<Glyphe*>(item)->selected = 1;
  redraw();
}

// ---------------------------------------------------------------- thumbnails

void bqSetGlypheVignette(Glyphe* g) {
  if (!g) return;
  // The old image goes first, so each early return below leaves the row without a thumbnail rather
  // than with an outdated one. The buffer belongs to the entry and comes from malloc, hence free.
  free(g->thumbnail);
  g->thumbnail = nullptr;
  if (g->type != kGlypheModele || !g->data || !groupeListe || !mainProjView || !mainProjView->shown()) return;
  int w = groupeListe->w() - 3, h = groupeListe->thumbH - 2;
  if (w <= 0 || h <= 0) return;
  // Three bytes per pixel: a list 203 wide with thumbH 50 gives 200 x 48 x 3 = 28800 bytes.
  unsigned char* buffer = static_cast<unsigned char*>(malloc((size_t)w * h * 3));
  if (!buffer) return;
  // OpenGL draws into the current context, and the view has one to offer only once shown, as
  // tested above.
  mainProjView->make_current();
  glVignetteGroupe(static_cast<Groupe*>(g->data), w, h, buffer);
  g->thumbnail = buffer;
  // The thumbnail was drawn in the view's back buffer: the view paints again.
  mainProjView->needsRedraw = 1;
  mainProjView->redraw();
}

// ---------------------------------------------------------------- removing

int remove_groupe(Groupe* scene) {
  // Returns 1 when the removal went through, 0 when there is no scene or it could not be written,
  // and -1 when the user cancelled. The batch removal goes on after 0 and stops at -1.
  if (!scene) return 0;
  Glyphe* entry = bqGetGlypheByData(kGlypheModele, scene);
  // A scene that could not be written stays, so nothing is lost.
  const int saved = bqAskSaveScene(entry);
  if (saved == -1) return -1;
  if (saved == -2) return 0;
  if (mainProjView) {
    mainProjView->initSelection();
    // The scene also counts as shown when the view holds a computation made on it. Every pointer
    // of the view to it is cleared here, before the entry is disposed of, or the next redraw would
    // read freed memory.
    bool shown = mainProjView->grp == scene || (mainProjView->calcul && mainProjView->calcul->groupe == scene);
    if (shown) {
      main_stop_sequence();
      mainProjView->calcul = nullptr;
      mainProjView->groupe(nullptr);
      mainProjView->proj = nullptr;
      mainProjView->needsRedraw = 1;
      mainProjView->redraw();
      hideShown(viewDiag);
    }
  }
  if (entry) {
    bqDisposeGlyphe(entry);
    WS_changed_p = 1;
  }
  // From here on the registry no longer holds the scene, so the refreshes must stay after the
  // disposal. The view dialog closes with the last scene even if that scene was not the one shown.
  if (!modeleGlyphes || modeleGlyphes->count == 0) hideShown(viewDiag);
  bqMainComputationsChanged();
  update_courbes_dialog();
  if (groupeListe) groupeListe->update();
  return 1;
}

// ---------------------------------------------------------------- menu

void groupes_menu_cb(Fl_Widget* w, void*) {
  long code = getMenuDataValue(static_cast<Fl_Menu_*>(w));
  switch (code) {
    // A load in progress may still hand the scene to a computation it makes.
    case 59:
      if (computation_on || bq_loading_on) return;
      remove_groupe(_cur_grp);
      break;
    case 2000: {
      if (computation_on || bq_loading_on || !modeleGlyphes) return;
      // The scenes are gathered before the first removal because remove_groupe shrinks the
      // registry, and walking it by index meanwhile would skip entries.
      std::vector<Groupe*> chosen;
      for (int i = 0; i < modeleGlyphes->count; i++)
        if (modeleGlyphes->items[i].selected) chosen.push_back(static_cast<Groupe*>(modeleGlyphes->items[i].data));
      // Cancel at any prompt stops the whole batch.
      for (Groupe* scene : chosen)
        if (remove_groupe(scene) == -1) break;
      break;
    }
    case 55:
      bqGroupePropsDialog(_cur_grp);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- properties

namespace {

// Sets the label and both limits of a number field. A negative `decimals` leaves the field's own
// precision, as for the altitude.
dazFloatField* field(dazFloatField* f, const char* label, const bq_value_range& range, int decimals) {
  f->copy_label(label);
  // The longest label fills the room left of the fields at this size.
  f->labelsize(11);
  f->minimum = (float)range.minimum;
  f->maximum = (float)range.maximum;
  f->hasMinimum = f->hasMaximum = true;
  if (decimals >= 0) f->precision = decimals;
  return f;
}

Fl_Date_Input* dateInput(int x, int y, const char* label, int labelSize) {
  Fl_Date_Input* d = new Fl_Date_Input(x, y, 60, 18);
  d->copy_label(label);
  d->with_year(false);
  d->editable(false);
  d->labelfont(daz_text_font);
  d->labelsize(labelSize);
  d->labelcolor(daz_text_color);
  d->input->textfont(daz_text_font);
  d->input->textsize(daz_text_size);
  d->input->textcolor(daz_text_color);
  d->input->color(daz_on_color);
  return d;
}

// Writes a stored day number as day and month, without a year. Zero, a negative number or one that
// cannot be converted shows as an empty text, which readDay turns back into 0.
void showDay(Fl_Date_Input* d, int day) {
  int month = 0, dom = 0;
  if (day > 0 && bqErasNumToMoisJour(day, &month, &dom))
    d->setDate(dom, month, 0);
  else
    d->setDate(0, 0, 0);  // an impossible date empties the text
}

// The reverse of showDay: a missing text or one of at most one character counts as no date and
// gives 0.
int readDay(Fl_Date_Input* d) {
  const char* text = d->value();
  if (!text || strlen(text) <= 1) return 0;
  return bqErasMoisJourToNum(d->month(), d->day());
}

void buildDialog() {
  if (mainWindow) mainWindow->show();
  Fl_Group* current = Fl_Group::current();
  // With no current group the dialog becomes a window of its own. Widgets made from its
  // constructor until end() become its children, so new fields belong between the two.
  Fl_Group::current(nullptr);
  groupe_diag = new bq_dialog(100, 100, 320, 300, Key2Str(120));
  groupe_diag->set_modal();
  // Units above 0: the label says so rather than "[0...]".
  units = field(new dazFloatField(240, 10, 60, 20), "3D Model Units per meter [> 0] :", kUnitsPerMeterRange, 2);
  g_lat = field(new dazFloatField(240, 35, 60, 20), "Latitude [-90...90 deg] :", kSiteLatitudeRange, 6);
  g_long = field(new dazFloatField(240, 60, 60, 20), "Longitude [-180...180 deg] :", kSiteLongitudeRange, 6);
  g_alt = field(new dazFloatField(240, 85, 60, 20), "Altitude [m] :", kSiteAltitudeRange, -1);
  g_hindrance_sunrise = field(new dazFloatField(240, 110, 60, 20), "Global hindrance - Sunrise [0...90 deg] :",
                              kSiteHindranceRange, 6);
  g_hindrance_sunset =
      field(new dazFloatField(240, 135, 60, 20), "- Sunset  [0..90 deg] :", kSiteHindranceRange, 6);
  g_gmt_offset = new dazIntField(240, 160, 60, 20);
  field(g_gmt_offset, "GMT offset [-12...+12]", kSiteGMTOffsetRange, 0);
  dls_start = dateInput(160, 185, "DayLight saving :", daz_text_size);
  dls_end = dateInput(240, 185, "@->", 8);
  int W = groupe_diag->w(), H = groupe_diag->h();
  struct {
    const char* label;
    int x, y, w, code;
  } buttons[] = {{"3D model Info", W - 150, 215, 130, 58},
                 {"Cancel", W - 160, H - 30, 60, 61},
                 {"Apply", W - 80, H - 30, 60, 62}};
  // The code given to each button is the case that groupe_props_diag_cb runs.
  for (auto& b : buttons) {
    dazButton* button = new dazButton(b.x, b.y, b.w, 25);
    button->copy_label(b.label);
    button->labelsize(12);
    button->callback(groupe_props_diag_cb, (void*)(long)b.code);
  }
  diag_help_button(groupe_diag, groupe_props_diag_cb);
  groupe_diag->resizable(nullptr);
  groupe_diag->end();
  Fl_Group::current(current);
}

const char* yesNo(bool v) { return v ? "Yes" : "No"; }

// One contour is enough for a "Yes" to vegetal or transparent, and any opacity below 1 counts,
// 0.99 included. The arguments of info() follow the order of the message text, so the two change
// together.
void showSummary(Groupe* s) {
  bool vegetal = false, transparent = false;
  for (int i = 0; i < s->nbContours; i++) {
    vegetal = vegetal || s->contours[i].props.vegetal;
    transparent = transparent || s->contours[i].props.opacity < 1.0f;
  }
  Bq->info(getLS("lsk_cb_main_1", true), s->file ? s->file : "", s->nbContours, yesNo(vegetal), s->nbMaterials,
           s->box[0], s->box[1], s->box[2], s->box[3], s->box[4], s->box[5], yesNo(s->textured), yesNo(transparent));
}

}  // namespace

namespace {

// The texts the number fields showed when the dialog opened, in the order
// of shownFields(): a field left as it was keeps the scene's value exactly
// (its text may round it).
std::vector<std::string> shownTexts;

// The position in this list is also the index into shownTexts. A new number field must be added
// here, or its opening text is never recorded and shownAsOpened answers false for it.
std::vector<dazFloatField*> shownFields() {
  return {units, g_lat, g_long, g_alt, g_hindrance_sunrise, g_hindrance_sunset, g_gmt_offset};
}

bool shownAsOpened(dazFloatField* f) {
  const std::vector<dazFloatField*> fields = shownFields();
  for (size_t i = 0; i < fields.size() && i < shownTexts.size(); i++)
    if (fields[i] == f) return shownTexts[i] == static_cast<Fl_Input_*>(f)->value();
  return false;
}

// The field's value: the scene's own (`kept`) when the field shows it as it
// opened and it lies within the range, else the typed number when it does.
// A value out of its range is refused, the field named with what it takes.
bool takeField(dazFloatField* f, const bq_value_range& range, float kept, float* out) {
  // For example, 39.3701 units per meter shown with two decimals reads 39.37; left alone, or
  // retyped as 39.37, the scene keeps 39.3701. A kept value outside the range goes through
  // bq_field_take like a typed one.
  if (shownAsOpened(f) && bq_value_in_range(kept, range)) {
    bq_field_mark_accepted(f);
    *out = kept;
    return true;
  }
  return bq_field_take(f, range, out);
}

// The units and site of the fields, each checked; false (the user told
// which field and why) at the first one refused, nothing stored.
bool readFields(const Groupe* s, float* unitsPerMeter, _site_props* site) {
  float gmt = 0;
  if (!takeField(units, kUnitsPerMeterRange, s->unitsPerMeter, unitsPerMeter) ||
      !takeField(g_lat, kSiteLatitudeRange, s->site.latitude, &site->latitude) ||
      !takeField(g_long, kSiteLongitudeRange, s->site.longitude, &site->longitude) ||
      !takeField(g_alt, kSiteAltitudeRange, s->site.altitude, &site->altitude) ||
      !takeField(g_hindrance_sunrise, kSiteHindranceRange, s->site.hindranceSunrise, &site->hindranceSunrise) ||
      !takeField(g_hindrance_sunset, kSiteHindranceRange, s->site.hindranceSunset, &site->hindranceSunset) ||
      !takeField(g_gmt_offset, kSiteGMTOffsetRange, (float)s->site.gmtOffset, &gmt))
    return false;
  // The offset passes through a float because takeField works on floats; whole hours this small
  // are exact in a float, so the cast changes nothing.
  site->gmtOffset = (int)gmt;
  site->dlsFrom = readDay(dls_start);
  site->dlsTo = readDay(dls_end);
  return true;
}

}  // namespace

void bqGroupePropsDialog(Groupe* scene) {
  if (!scene) return;
  if (!groupe_diag) buildDialog();
  groupe_diag->copy_label(scene->file ? daz_filename_name(scene->file) : Key2Str(120));
  units->value(scene->unitsPerMeter);
  g_lat->value(scene->site.latitude);
  g_long->value(scene->site.longitude);
  g_alt->value(scene->site.altitude);
  g_hindrance_sunrise->value(scene->site.hindranceSunrise);
  g_hindrance_sunset->value(scene->site.hindranceSunset);
  g_gmt_offset->value((float)scene->site.gmtOffset);
  showDay(dls_start, scene->site.dlsFrom);
  showDay(dls_end, scene->site.dlsTo);
  // The texts are recorded after all values are set, since it is the text as formatted by the
  // field that shownAsOpened compares later.
  shownTexts.clear();
  for (dazFloatField* f : shownFields()) {
    shownTexts.push_back(static_cast<Fl_Input_*>(f)->value());
    bq_field_mark_accepted(f);
  }
  // The buttons find the scene to edit here; the dialog does not own it.
  groupe_diag->user_data(scene);
  if (mainProjView && mainProjView->window()) {
    Fl_Window* top = mainProjView->top_window();
    // The view's position is relative to its window, so the window's screen position is added: a
    // window at 100, 50 with the view at 200, 30 opens the dialog at 300, 80.
    groupe_diag->position(top->x() + mainProjView->x(), top->y() + mainProjView->y());
  }
  groupe_diag->show();
}

void groupe_props_diag_cb(Fl_Widget*, void* code) {
  Groupe* s = groupe_diag ? static_cast<Groupe*>(groupe_diag->user_data()) : nullptr;
  switch ((long)code) {
    case 61:
      groupe_diag->hide();
      break;
    case 62:
      if (s) {
        // The fields are read into copies, so a refusal at the fourth field leaves the scene
        // untouched although three were already read. The break then skips hide(), and the dialog
        // stays open for a correction.
        float unitsPerMeter = s->unitsPerMeter;
        _site_props site = s->site;
        if (!readFields(s, &unitsPerMeter, &site)) break;
        s->unitsPerMeter = unitsPerMeter;
        s->site = site;
        WS_changed_p = 1;
      }
      groupe_diag->hide();
      // Solar results of the former site end, and the user is told as for
      // a changed scene.
      if (s) bqMainScenesChanged();
      break;
    case 58:
      // The summary is taken from the scene as stored; numbers typed but not yet applied play no
      // part in it.
      if (s) showSummary(s);
      // The message window raised the main window: the dialog, modal, comes
      // forward again.
      groupe_diag->show();
      break;
    case 57:
      bqHelpDialog("bq_main_win.html#main_scenes_list", nullptr);
      break;
    default:
      break;
  }
}
