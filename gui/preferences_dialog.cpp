/*
 * Builds, fills and applies the settings window and a second window of solar access options; each
 * is made at its first opening, then hidden and shown again. Values go from bqOptionsList into the
 * widgets when a window opens, and come back when its Apply button is pressed, after the number
 * fields have been checked. The widgets are held in file-level pointers that are null until the
 * build functions have run. Buttons and menus carry a number as callback data, and the callbacks
 * at the end of the file switch on it. The list of days does not wait for Apply: a change there
 * goes straight to prefs_days_changed(), which makes the day tables again.
 */
#include "gui/preferences_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Group.H>
#include <FL/fl_draw.H>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/eras_solar.h"
#include "analyses/meteo.h"
#include "analyses/solar_day.h"
#include "core/bq.h"
#include "core/locale.h"
#include "core/options.h"
#include "gui/courbes_dialog.h"
#include "gui/field_check.h"
#include "gui/help_window.h"
#include "gui/main_actions.h"
#include "gui/main_window.h"
#include "gui/proj_view.h"
#include "model/registry.h"
#include "model/scene.h"
#include "core/site_ranges.h"
#include "toolkit/daz_date.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_message.h"
#include "toolkit/daz_parse.h"
#include "toolkit/daz_value_widgets.h"
#include "toolkit/daz_widgets.h"

// Null until buildDialog() has run, and kept for the rest of the session. A non-null pointer
// therefore does not mean that the window is open: update_prefs_diag() asks shown() as well.
bq_edit_dialog* prefsDiag = nullptr;
bq_dialog* erasMorePrefsDiag = nullptr;

// The number of a tab ties it to its page builder and to the help topic chosen in
// prefs_dis_callback(). buildDialog() and showTabOf() also use the position in this table, so a
// tab moved here has to be moved there too. The null label ends the table.
bqTabInfo prefs_tabs[] = {{"Display", 1001, 0, nullptr},
                          {"Solar Access", 1002, 0, nullptr},
                          {"Miscellaneous", 1004, 0, nullptr},
                          {nullptr, 0, 0, nullptr}};

// 67 and 59 are the codes eras_prefs_dis_callback() takes for adding and deleting days. The
// weather file menu below uses the same two numbers with another callback, where they act on files
// instead.
bqToolBarItem prefs_eras_tools[] = {{"", "lsk_prefs_days_add", eras_prefs_dis_callback, 67, 0, false},
                                    {"", "lsk_prefs_days_del", eras_prefs_dis_callback, 59, 0, false},
                                    {nullptr, nullptr, nullptr, 0, 0, false}};

// applyTo() reads the user data of the chosen item, not its position: 0 touches no scene, 1000 the
// scene of the main view, 2000 every loaded scene.
Fl_Menu_Item params_apply_menu[] = {{"None, only default values", 0, 0, (void*)0, 0, 0, 0, 0, 0},
                                    {"Current model", 0, 0, (void*)1000, 0, 0, 0, 0, 0},
                                    {"ALL loaded models", 0, 0, (void*)2000, 0, 0, 0, 0, 0},
                                    {0, 0, 0, 0, 0, 0, 0, 0, 0}};

// Here the position counts: kTriangMethod holds the item's index plus one, and index 2 is tested
// as the Delaunay method when the cell counts are shown or hidden. Putting the items in another
// order would change what a stored option means.
Fl_Menu_Item triang_menu[] = {{"Smooth Gridding", 0, 0, (void*)1, 0, 0, 0, 0, 0},
                              {"Nearest neighbours Gridding", 0, 0, (void*)2, 0, 0, 0, 0, 0},
                              {"Delaunay triangulation", 0, 0, (void*)3, 0, 0, 0, 0, 0},
                              {0, 0, 0, 0, 0, 0, 0, 0, 0}};

// The codes are those of eras_prefs_mf_dis_callback(); Edit and Delete act on the file currently
// chosen in the list beside this menu.
Fl_Menu_Item mf_actions_menu[] = {{"New", 0, eras_prefs_mf_dis_callback, (void*)67, 0, 0, 0, 12, 0},
                                  {"Edit...", 0, eras_prefs_mf_dis_callback, (void*)55, 0, 0, 0, 12, 0},
                                  {"Delete", 0, eras_prefs_mf_dis_callback, (void*)59, 0, 0, 0, 12, 0},
                                  {0, 0, 0, 0, 0, 0, 0, 0, 0}};

namespace bqprefs {
// These pointers are set while the tabs are built. Code that can run before that has to test for
// null first, as update_prefs_diag() does with the window, eras_prefs_meteo_files_liste() with its
// list and prefs_days_changed() with a_jours.
dazFloatField* t_persp_a = nullptr;
dazFloatField* t_pas_grid = nullptr;
dazCheckButton* elems_on = nullptr;
dazCheckButton* infos_on = nullptr;
dazCheckButton* bord_on = nullptr;
dazCheckButton* grid_on = nullptr;
dazCheckButton* antialis_on = nullptr;
dazCheckButton* tex_on = nullptr;
dazCheckButton* ster_sect = nullptr;
dazCheckButton* vis_sect = nullptr;
dazCheckButton* res_3d = nullptr;
dazCheckButton* draw_scene = nullptr;
dazFloatField* pref_lat = nullptr;
dazFloatField* pref_long = nullptr;
dazFloatField* pref_alt = nullptr;
dazFloatField* sunrise_hindrance = nullptr;
dazFloatField* sunset_hindrance = nullptr;
dazIntField* gmt_offset = nullptr;
Fl_Date_Input* dls_start = nullptr;
Fl_Date_Input* dls_end = nullptr;
dazChoice* param_applyto = nullptr;
dazFloatField* pref_alb = nullptr;
dazCheckButton* hours = nullptr;
dazCheckButton* iso_s = nullptr;
dazCheckButton* dir = nullptr;
dazCheckButton* diff = nullptr;
dazCheckButton* refl = nullptr;
dazCheckButton* meteo_file = nullptr;
dazChoice* meteo_filename = nullptr;
dazMenuButton* mf_actions = nullptr;
bq_glyphe_browser* a_jours = nullptr;
dazChoice* triang = nullptr;
dazIntField* tr_x_cells = nullptr;
dazIntField* tr_y_cells = nullptr;
dazCheckButton* tri_3ds = nullptr;
dazField* temp_dir = nullptr;
dazCheckButton* save_check = nullptr;
dazButton* apply_button = nullptr;
}  // namespace bqprefs

using namespace bqprefs;

namespace {

constexpr Fl_Color kDarkRed = 72;

// ---------------------------------------------------------------- building

Fl_Color lighter(Fl_Color c) { return fl_color_average(c, FL_WHITE, 0.67f); }

// A new Fl_Group makes itself the current group, so the widgets created after this call become its
// children until the caller calls end(). A widget made after end() belongs to the page instead.
// The window must exist already, because its colour is read here.
Fl_Group* panel(int x, int y, int w, int h, Fl_Color c) {
  Fl_Group* g = new Fl_Group(x, y, w, h);
  g->labelfont(0);
  g->labelsize(11);
  g->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
  g->color(c);
  // A panel of the window's own colour needs no background of its own; another colour is painted
  // as a flat box.
  g->box(c == prefsDiag->color() ? FL_NO_BOX : FL_FLAT_BOX);
  return g;
}

void separator(int x, int y, int w, const char* label) {
  dazSeparator* s = new dazSeparator(x, y, w, 12, label);
  s->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  s->labelfont(FL_BOLD);
  s->labelsize(11);
}

// A label at the left of its widget that would leave the window is made
// smaller until it fits.
void fitLabel(Fl_Widget* w) {
  // The width is measured again at each size because fl_width() depends on the font set last. A
  // label for a field at x = 210 fits when its text is at most 202 pixels wide, 8 being kept for
  // the gap and the margin. Size 9 is the smallest tried, and is kept even if the text is still
  // too wide.
  for (int size = w->labelsize(); size > 9; size--) {
    fl_font(w->labelfont(), size);
    // Kept five pixels clear of the window's left edge.
    if ((int)fl_width(w->label()) + 3 + 5 <= w->x()) break;
    w->labelsize(size - 1);
  }
}

// What the number fields take besides the site's values.
constexpr bq_value_range kPerspAngleRange = {10, 170, false, false};
constexpr bq_value_range kGridStepRange = {0.1, 1000, false, false};
// Per cent.
constexpr bq_value_range kAlbedoRange = {0, 100, false, false};
constexpr bq_value_range kCellsRange = {1, 1000, false, true};
// Minutes.
constexpr bq_value_range kErasStepRange = {0.1, 3, false, false};

// Shared by the float and the whole number fields. The label comes before fitLabel(), which
// measures it. The limits are also given to the widget, but it is bq_field_holds() and
// bq_field_take() that decide on Apply, with the same range. A negative precision leaves the
// widget's own setting alone.
dazFloatField* number(dazFloatField* f, const char* label, const bq_value_range& range, int precision) {
  f->copy_label(label);
  f->align(FL_ALIGN_LEFT);
  fitLabel(f);
  f->minimum = (float)range.minimum;
  f->maximum = (float)range.maximum;
  f->hasMinimum = f->hasMaximum = true;
  if (precision >= 0) f->precision = precision;
  return f;
}

dazFloatField* floatField(int x, int y, int w, int h, const char* label, const bq_value_range& range,
                          int precision = -1) {
  return number(new dazFloatField(x, y, w, h), label, range, precision);
}

dazIntField* intField(int x, int y, int w, int h, const char* label, const bq_value_range& range) {
  dazIntField* f = new dazIntField(x, y, w, h);
  number(f, label, range, 0);
  return f;
}

// A check button whose check mark takes the dark red colour when asked.
dazCheckButton* check(int x, int y, const char* label, bool darkRed = true) {
  // The colour of the check mark is taken from the global daz_on_color during construction, so the
  // global is swapped around the new and put back at once. Without the restore, widgets made
  // later, such as the date inputs, would take the dark red.
  const int saved = daz_on_color;
  if (darkRed) daz_on_color = kDarkRed;
  dazCheckButton* b = new dazCheckButton(x, y, 20, 20, label);
  daz_on_color = saved;
  return b;
}

void colorButton(int x, int y, const char* label, int option) {
  dazColorButton* b = new dazColorButton(x, y, 16, 16);
  b->copy_label(label);
  b->align(FL_ALIGN_LEFT);
  // The button is given the option's own colour array. apply() and prefs_edits_pending() do not
  // read these buttons back, so colours take no part in the checks or in the question asked when
  // closing.
  b->colorfv(bqOptionsList[option].farray);
}

Fl_Date_Input* dateInput(int x, int y, const char* label, int labelSize) {
  Fl_Date_Input* d = new Fl_Date_Input(x, y, 60, 18);
  d->copy_label(label);
  d->labelsize(labelSize);
  d->labelfont(daz_label_font);
  d->align(FL_ALIGN_LEFT);
  d->input->textfont(daz_text_font);
  d->input->textsize(daz_text_size);
  d->input->textcolor(daz_text_color);
  d->input->color(daz_on_color);
  // The text cannot be typed, and no year is kept: the options hold a day of the year, which
  // readDay() works out from the month and the day alone.
  d->editable(false);
  d->with_year(false);
  return d;
}

void buildDisplayTab(int W, int H) {
  // The page starts below the 25 pixels of the tab row, and 40 more are left at the bottom for the
  // save box and the Apply button: in a window 430 high it runs from 25 to 390, and the button
  // starts at 400. Positions inside a page are still counted from the window's corner, as FLTK
  // does for groups.
  Fl_Group* page = bqTabInfoNewTab(prefs_tabs, 1001, 0, 25, W, H - 65);
  page->box(FL_NO_BOX);
  Fl_Group* p = panel(5, 45, 300, 105, prefsDiag->color());
  // Columns far enough right for their labels in the program's fonts.
  colorButton(190, 50, "Default surface color :", kVcColorStart);
  colorButton(190, 70, "Surface border color :", kBorderColor);
  colorButton(190, 90, "Light tone in shading mode :", kUniformeColor);
  colorButton(190, 110, "Sky color in spherical views :", kSkyColor);
  colorButton(190, 130, "Main view background color :", kBgColor);
  p->end();
  p = panel(340, 45, 330, 105, lighter(prefsDiag->color()));
  colorButton(590, 50, "Text color :", kTextColor);
  colorButton(590, 70, "Legend background color :", kLegendBgColor);
  t_persp_a = floatField(590, 100, 60, 18, "Perspective view angle [10...170 deg] :", kPerspAngleRange);
  t_pas_grid = floatField(590, 120, 60, 18, "Grid step [scene units] :", kGridStepRange);
  p->end();
  p = panel(5, 170, 560, 145, prefsDiag->color());
  elems_on = check(20, 175, "Analysis elements");
  infos_on = check(20, 195, "Projection information");
  bord_on = check(20, 215, "Surface border in hidden mode");
  grid_on = check(20, 235, "Grid in parallel and perspective views");
  antialis_on = check(20, 255, "Line smoothing (antialising)");
  tex_on = check(20, 275, "Surface texture (if available) in hidden mode");
  ster_sect = check(370, 175, "Sky sectors in stereographic UP views");
  vis_sect = check(370, 195, "Vision sectors in stereographic views");
  res_3d = check(370, 215, "Polyline results in 3D mode");
  draw_scene = check(370, 235, "Scene within the inspected results");
  p->end();
  // Made after the panels, so that none covers them.
  separator(10, 38, 660, "Render options");
  separator(10, 165, 660, "Show/Hide");
  page->end();
}

void daysClicked(Fl_Widget* list, void*);

void buildSolarTab(int W, int H) {
  Fl_Group* page = bqTabInfoNewTab(prefs_tabs, 1002, 0, 25, W, H - 65);
  page->box(FL_NO_BOX);
  // Latitude, longitude and the two hindrances are shown with six decimals; the altitude keeps the
  // precision of the widget.
  pref_lat = floatField(210, 50, 62, 18, "Latitude [-90...90 deg] :", kSiteLatitudeRange, 6);
  pref_long = floatField(210, 72, 62, 18, "Longitude [-180...180 deg] :", kSiteLongitudeRange, 6);
  pref_alt = floatField(210, 94, 62, 18, "Altitude [m] :", kSiteAltitudeRange);
  sunrise_hindrance = floatField(210, 116, 62, 18, "Global hindrance, Sunrise [deg] :", kSiteHindranceRange, 6);
  sunset_hindrance = floatField(210, 138, 62, 18, "Sunset  [deg] :", kSiteHindranceRange, 6);
  gmt_offset = intField(210, 160, 62, 18, "GMT offset [-12...+12]", kSiteGMTOffsetRange);
  dls_start = dateInput(132, 182, "DayLight saving :", daz_label_size);
  dls_end = dateInput(212, 182, "@->", 8);
  param_applyto = new dazChoice(75, 205, 195, 20, "Apply to :");
  // The dark red marks the controls that reach beyond the default values: this one can change
  // scenes, and the weather file below replaces the monthly data.
  param_applyto->labelcolor(kDarkRed);
  param_applyto->menu(params_apply_menu);
  param_applyto->value(0);
  pref_alb = floatField(210, 240, 60, 18, "Default surface reflection [%] :", kAlbedoRange);

  // The panel ends above the "Computed values" line, its note inside it.
  Fl_Group* days = panel(280, 52, 145, 238, lighter(prefsDiag->color()));
  a_jours = new bq_glyphe_browser(286, 56, 100, 196, "Only SELECTED days\nare used in calculations");
  a_jours->labelfont(FL_BOLD);
  a_jours->labelsize(10);
  a_jours->labelcolor(kDarkRed);
  a_jours->align(FL_ALIGN_BOTTOM_LEFT);
  // The list works on the registry's own day entries, so a day's selected flag is the same one
  // that addDay(), deleteDays() and prefs_days_changed() use.
  a_jours->set_glyphes(joursolGlyphes);
  a_jours->callback(daysClicked);
  bqCreerToolBar(prefs_eras_tools, 395, 56, 16, 16, 2, true);
  days->end();

  hours = check(20, 310, "Save by hour values (larger files)");
  iso_s = check(20, 330, "Use Isotropic sky diffusion");
  dir = check(280, 310, "Compute Direct energy");
  diff = check(280, 330, "Compute Diffused energy");
  refl = check(280, 350, "Compute Reflected energy");

  Fl_Group* monthly = panel(435, 45, 235, 245, prefsDiag->color());
  meteo_panel_build(eras_prefs_dis_callback, monthly->color());
  meteo_file = check(440, 240, "Use weather data file :");
  meteo_file->labelcolor(kDarkRed);
  meteo_file->rememberedLabelColor = kDarkRed;
  // Ticking the box only enables or disables the file controls through code 1200. The file is
  // read, and the option set, in applyWeatherFile().
  meteo_file->callback(eras_prefs_dis_callback, (void*)1200);
  meteo_filename = new dazChoice(440, 260, 200, 20);
  mf_actions = new dazMenuButton(645, 260, 18, 20);
  setMenuItemsIcones(mf_actions_menu);
  mf_actions->menu(mf_actions_menu);
  monthly->end();
  separator(10, 38, 250, "Default scene parameters");
  separator(10, 295, 660, "Computed values");
  separator(280, 38, 135, "Days");
  separator(435, 38, 235, "Monthly data");
  page->end();
}

void buildMiscTab(int W, int H) {
  Fl_Group* page = bqTabInfoNewTab(prefs_tabs, 1004, 0, 25, W, H - 65);
  page->box(FL_NO_BOX);
  Fl_Group* p = panel(5, 45, 560, 30, prefsDiag->color());
  triang = new dazChoice(70, 50, 205, 20, "Method :");
  triang->menu(triang_menu);
  // Choosing a method shows or hides the two cell counts at once, which also decides whether Apply
  // reads them.
  triang->callback(misc_prefs_dis_callback, (void*)1000);
  p->end();
  // Below the panel's 30 pixels: inside it they would get no clicks.
  tr_x_cells = intField(190, 80, 60, 18, "Grid cells count on - X axis :", kCellsRange);
  tr_y_cells = intField(190, 100, 60, 18, "- Y axis :", kCellsRange);
  tri_3ds = new dazCheckButton(350, 50, 20, 20, "Keep triangles when loading 3DStudio files");
  // An RGB colour in FLTK's form, one byte each for red, green and blue and a last byte of zero:
  // red 120 without green or blue.
  tri_3ds->selection_color(0x78000000);
  temp_dir = new dazField(155, 145, 375, 20, "Results temp directory :");
  temp_dir->align(FL_ALIGN_LEFT);
  fitLabel(temp_dir);
  dazButton* choose = new dazButton(530, 145, 20, 20, "@4->");
  choose->labelsize(6);
  choose->tooltip("Choose another directory");
  choose->callback(misc_prefs_dis_callback, (void*)2000);
  separator(10, 38, 250, "Terrain triangulation");
  page->end();
}

void buildDialog() {
  if (mainWindow) mainWindow->show();
  fl_font(daz_label_font, daz_label_size);
  Fl_Group* current = Fl_Group::current();
  // With no current group the new window stands on its own instead of becoming a child of whatever
  // group is being built. The former group is put back at the end.
  Fl_Group::current(nullptr);
  // Wider than first drawn: the monthly values' names need the room.
  prefsDiag = new bq_edit_dialog(50, 50, 680, 430, "Settings");
  prefsDiag->pending = prefs_edits_pending;
  // Runs when the user closes the window, and not on Apply, which hides it directly. The window
  // stays open if the user refuses to discard what is pending.
  prefsDiag->callback([](Fl_Widget* w, void*) {
    bq_edit_dialog* d = static_cast<bq_edit_dialog*>(w);
    if (bq_confirm_discard(d->pending, d->question)) d->hide();
  });
  const int W = prefsDiag->w(), H = prefsDiag->h();
  bqCreerTabInfo(prefs_tabs, 10, 2, W);
  // The page builders need prefsDiag to be set, since the panels compare their colour with the
  // window's. They also have to run before the groups of the tabs are hidden below.
  buildDisplayTab(W, H);
  buildSolarTab(W, H);
  buildMiscTab(W, H);
  // The pages lie over one another at the same place, so the second and third are hidden and
  // Display is the first one seen.
  prefs_tabs[1].group->hide();
  prefs_tabs[2].group->hide();

  save_check = new dazCheckButton(100, H - 27, 300, 20, "Save settings for next sessions");
  save_check->labelsize(12);
  save_check->selection_color(88);
  apply_button = new dazButton(W - 100, H - 30, 80, 25, "Apply");
  apply_button->labelsize(12);
  apply_button->callback(prefs_dis_callback, (void*)62);
  diag_help_button(prefsDiag, prefs_dis_callback);
  prefsDiag->resizable(nullptr);
  prefsDiag->end();
  // Set before the first show(), as FLTK requires. The window stays above the main one without
  // blocking it.
  prefsDiag->set_non_modal();
  Fl_Group::current(current);
}

// ---------------------------------------------------------------- filling

bool on(int option) { return bqOptionsList[option].ivalue != 0; }

// A day of 0, or one that cannot be converted, empties the input. This is the counterpart of
// readDay(), which gives 0 for an empty input.
void showDay(Fl_Date_Input* d, int dayOfYear) {
  int month = 0, dom = 0;
  if (dayOfYear >= 1 && bqErasNumToMoisJour(dayOfYear, &month, &dom))
    d->setDate(dom, month, 0);
  else
    d->setDate(0, 0, 0);
}

// The day of the year of a date input, 0 when it holds no date.
int readDay(Fl_Date_Input* d) {
  // An empty input may still hold a single character, so a text of one character or less counts as
  // no date. apply() and prefs_edits_pending() use the same test on the length.
  const char* text = d->value();
  if (!text || strlen(text) <= 1) return 0;
  return bqErasMoisJourToNum(d->month(), d->day());
}

// Hiding does more than tidy the page: readNumbers() skips a hidden field, so under the Delaunay
// method the cell count options keep their values.
void showCells(bool delaunay) {
  if (delaunay) {
    tr_x_cells->hide();
    tr_y_cells->hide();
  } else {
    tr_x_cells->show();
    tr_y_cells->show();
  }
}

void weatherControls(bool active) {
  if (active) {
    meteo_filename->activate();
    mf_actions->activate();
  } else {
    meteo_filename->deactivate();
    mf_actions->deactivate();
  }
}

// The current item of the weather files list, or "".
const char* chosenWeatherFile() {
  // The text returned belongs to the menu item and is lost when the list is cleared. Callers that
  // open a dialog or make the list again copy it into a std::string first.
  const Fl_Menu_Item* item = meteo_filename ? meteo_filename->mvalue() : nullptr;
  return item && item->label() ? item->label() : "";
}

std::string meteoPath(const char* name) { return std::string(bq_meteo_dir()) + "/" + name; }

// ---------------------------------------------------------------- applying

void applyTo() {
  // Called by apply() once the site options are set, so that the scenes receive the new defaults
  // and not the former ones. WS_changed_p is raised only when a scene was really given them.
  const long target = getMenuDataValue(param_applyto);
  if (target == 1000) {
    Groupe* scene = mainProjView ? mainProjView->grp : nullptr;
    if (scene) {
      scene->setDefaultSiteProps();
      WS_changed_p = 1;
    }
  } else if (target == 2000) {
    for (int i = 0; modeleGlyphes && i < modeleGlyphes->count; i++) {
      Groupe* scene = static_cast<Groupe*>(modeleGlyphes->items[i].data);
      if (!scene) continue;
      scene->setDefaultSiteProps();
      WS_changed_p = 1;
    }
  }
}

void applyWeatherFile() {
  // A file refused (told by the reader) leaves the weather data in use as
  // they were.
  const bool wasInUse = on(kUseMeteoFile) && meteoData && meteoData->fileName;
  // Off until a file has been read, so that each path that fails below ends with the monthly data.
  // wasInUse has to be taken before this line, which would otherwise make it false every time.
  bqSetOption(kUseMeteoFile, 0);
  const char* name = chosenWeatherFile();
  if (meteo_file->value() && name[0]) {
    if (!meteoData) meteoData = new meteoFileData();
    // A positive count puts the file in use. A negative result is a refusal: with a file already
    // in use the option goes back on for the earlier data, otherwise it stays off. Zero days
    // leaves it off in both cases.
    const int days = meteoData->read(meteoPath(name).c_str());
    if (days > 0 || (days < 0 && wasInUse)) bqSetOption(kUseMeteoFile, 1);
  } else if (meteo_file->value()) {
    // Ticked with no file to read: said, rather than left for the user to
    // find the monthly data used.
    Bq->warning("%s", getLS("lsk_prefs_eras_meteo_5", true));
  }
  // The box shows what is in use.
  meteo_file->value(on(kUseMeteoFile) ? 1 : 0);
  // Follows the option and not the user's tick: after a refused file with nothing in use before,
  // the box is cleared and the list is greyed.
  weatherControls(on(kUseMeteoFile));
  if (meteoData) meteoData->inUse = on(kUseMeteoFile) ? 1 : 0;
}

// A number field of the window with what it takes and the option it sets
// (whole numbers in int options), the field showing the option times
// `shown`.
struct NumberField {
  dazFloatField* field;
  const bq_value_range* range;
  int option;
  // The field's number divided by this gives the option: a reflection typed as 30 with a factor of
  // 100 is stored as 0.3. It is used for float options; whole number options take the number as it
  // is.
  float shown;
  const char* name = nullptr;  // in messages, when the label alone does not say it
};

// In the order of the tabs, so that the first refused is the first met.
std::vector<NumberField> numberFields() {
  // Made anew at each call because the pointers are copied into it: a table filled at program
  // start would hold nulls. kMoreChecks meets the same problem by holding the addresses of the
  // pointers.
  return {{t_persp_a, &kPerspAngleRange, kPerspAngle, 1},
          {t_pas_grid, &kGridStepRange, kPasGrille, 1},
          {pref_lat, &kSiteLatitudeRange, kLatitude, 1},
          {pref_long, &kSiteLongitudeRange, kLongitude, 1},
          {pref_alt, &kSiteAltitudeRange, kAltitude, 1},
          {sunrise_hindrance, &kSiteHindranceRange, kSunriseHindrance, 1},
          {sunset_hindrance, &kSiteHindranceRange, kSunsetHindrance, 1},
          {gmt_offset, &kSiteGMTOffsetRange, kGMTOffset, 1},
          {pref_alb, &kAlbedoRange, kAlbedoGlobal, 100},
          {tr_x_cells, &kCellsRange, kGriddingXcells, 1},
          {tr_y_cells, &kCellsRange, kGriddingYcells, 1, "Grid cells count on - Y axis"}};
}

// Brings forward the tab that holds the widget, so that a refused field is
// seen where it stands.
void showTabOf(Fl_Widget* w) {
  Fl_Group* row = nullptr;
  // The row of tabs is recognised among the window's children by its user data, the address of
  // prefs_tabs.
  for (int i = 0; i < prefsDiag->children() && !row; i++)
    if (prefsDiag->child(i)->user_data() == prefs_tabs) row = prefsDiag->child(i)->as_group();
  if (!row) return;
  // Child i of the row is taken to be the button of entry i of the table. The page is brought
  // forward through the tab's own callback, as a click would do, and nothing happens if it is
  // already in front.
  for (int i = 0; prefs_tabs[i].label && i < row->children(); i++) {
    Fl_Group* page = prefs_tabs[i].group;
    if (page && page->contains(w) && !page->visible()) tabinfo_callback(row->child(i), (void*)prefs_tabs[i].data);
  }
}

// The field's number, or false (the user told which field and what it
// takes, the field shown with its text to be corrected) when out of range.
bool takeNumber(const NumberField& f, double* value) {
  // The range is tested once here without a word to the user, so that the right tab is in front
  // before bq_field_take() gives its message.
  if (!bq_field_holds(f.field, *f.range)) showTabOf(f.field);
  return bq_field_take(f.field, *f.range, value, f.name);
}

// Every number field read and checked before anything is applied: one out
// of its range stops "Apply" with nothing changed. A field the window hides
// (the cell counts of the Delaunay method) is not read: its value is left a
// NaN and its option stays as it is.
bool readNumbers(const std::vector<NumberField>& fields, std::vector<double>* values) {
  // NaN marks a field that was not read, since 0 is a valid number for many of them. visible()
  // looks at the field's own flag and not at its parents, so the fields on tabs that are not in
  // front are still read and checked.
  values->assign(fields.size(), std::nan(""));
  for (size_t i = 0; i < fields.size(); i++)
    if (fields[i].field->visible() && !takeNumber(fields[i], &(*values)[i])) return false;
  return true;
}

// Works in two stages: first everything that can be refused, then the options. The directory comes
// last among the checks because bq_check_temp_dir() writes Bq->tempDir as soon as it accepts the
// text; a number refused after it would leave the new directory in use.
void apply() {
  const std::vector<NumberField> fields = numberFields();
  std::vector<double> numbers;
  if (!readNumbers(fields, &numbers)) return;
  // A refused directory stops "Apply" too (the message tells why).
  if (!bq_check_temp_dir(temp_dir->value(), Bq->tempDir, (int)sizeof(Bq->tempDir))) {
    showTabOf(temp_dir);
    return;
  }
  for (size_t i = 0; i < fields.size(); i++) {
    const NumberField& f = fields[i];
    if (std::isnan(numbers[i])) continue;
    // The type of the second argument chooses the overload of bqSetOption(), hence the two casts.
    // A cell count of 50 is set as the int 50, and a reflection of 30 as the float 30 / 100 = 0.3.
    if (bqOptionsList[f.option].type == kOptInt)
      bqSetOption(f.option, (int)numbers[i]);
    else
      bqSetOption(f.option, (float)(numbers[i] / f.shown));
  }
  const struct {
    int option;
    dazCheckButton* box;
  } checks[] = {{kResDrawScene, draw_scene}, {kResDraw3D, res_3d},      {kStereoSectors, ster_sect},
                {kVisionSectors, vis_sect},  {kElementsOn, elems_on},   {kProjInfosOn, infos_on},
                {kBordersOn, bord_on},       {kGrilleOn, grid_on},      {kTexturesOn, tex_on},
                {kAntialiasingOn, antialis_on}};
  // The box's value is brought to exactly 0 or 1, as an int to match these options.
  for (const auto& c : checks) bqSetOption(c.option, (int)(c.box->value() != 0));

  const int start = readDay(dls_start), end = readDay(dls_end);
  // Daylight saving needs both dates. With a start but no end, both options become 0, so half a
  // period is not stored.
  const bool both = strlen(dls_start->value()) > 1 && strlen(dls_end->value()) > 1;
  bqSetOption(kDaylightSavingStart, both ? start : 0);
  bqSetOption(kDaylightSavingEnd, both ? end : 0);

  // After the site numbers and before the results are looked at again at the end, because it
  // copies the defaults into the scenes.
  applyTo();

  const struct {
    int option;
    dazCheckButton* box;
  } eras[] = {{kErasHoursDetail, hours}, {kIsotropicSky, iso_s}, {kErasDirect, dir}, {kErasDiffused, diff},
              {kErasReflected, refl}};
  for (const auto& c : eras) bqSetOption(c.option, (int)(c.box->value() != 0));

  applyWeatherFile();
  meteo_panel_store();

  // Index plus one: Delaunay, at index 2, is stored as 3, and no choice at all, index -1, as 0.
  // update_prefs_diag() takes the one off again.
  bqSetOption(kTriangMethod, triang->value() < 0 ? 0 : triang->value() + 1);
  bqSetOption(kKeep3DSTris, (int)(tri_3ds->value() != 0));

  // Placed after the last option is set, so that the file written holds the values just applied.
  if (save_check->value()) Bq->saveSettings(nullptr);

  if (mainProjView) {
    mainProjView->needsRedraw = 1;
    mainProjView->redraw();
  }
  // The window is about to vanish under the pointer, so the button is told by hand that the
  // pointer has left. Otherwise it could still look pointed at when the window opens again.
  apply_button->handle(FL_LEAVE);
  prefsDiag->hide();
  // The sites given to the scenes, the weather file and the monthly values
  // end the solar results made with others; the user is told as for a
  // changed scene.
  bqMainScenesChanged();
}

bool differs(float a, float b) { return std::fabs(a - b) > 1e-4f * std::fmax(1.0f, std::fabs(b)); }

// ---------------------------------------------------------------- weather files

bool nameRefused(const char* name) {
  // The name is joined to the weather folder's path, so separators and ".." are refused to keep
  // the file in that folder. The test for ".." looks anywhere in the name, so "a..b" is refused
  // too. "_temp_" is the name the files list leaves out.
  return !name || !name[0] || strchr(name, '/') || strchr(name, '\\') || strstr(name, "..") ||
         strcmp(name, "_temp_") == 0;
}

// Follows links, and is true for a folder as well as for a file. A path that cannot be looked at
// counts as absent.
bool fileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

void newWeatherFile() {
  const char* typed = daz_get_string_from_user("Meteo file name :", "", "OK", "Cancel", 6);
  // Null means that the user cancelled. An empty name is a different case: it goes on to
  // nameRefused() and gets the error message.
  if (!typed) return;
  const std::string name = typed;
  if (nameRefused(name.c_str())) {
    Bq->error(getLS("lsk_prefs_eras_meteo_2", true), name.c_str());
    return;
  }
  // Noted before the editor opens, since the answer is needed again afterwards to decide whether
  // to empty it.
  const bool exists = fileExists(meteoPath(name.c_str()));
  if (exists && !Bq->ask(getLS("lsk_prefs_eras_meteo_3", true), name.c_str())) return;
  bqMeteoFileDialog(name.c_str());
  // Replacing: the editor starts from an empty year, written over the file
  // only when saved.
  if (exists) mf_to_mf_diag(nullptr);
}

void deleteWeatherFile() {
  const std::string name = chosenWeatherFile();
  if (name.empty()) return;
  if (!Bq->ask(getLS("lsk_prefs_eras_meteo_1", true), name.c_str())) return;
  const std::string path = meteoPath(name.c_str());
  // The file goes first: if it cannot be removed, the data in memory, the option and the list all
  // stay as they are.
  if (unlink(path.c_str()) != 0) {
    Bq->error(getLS("lsk_prefs_eras_meteo_4", true), path.c_str(), strerror(errno));
    return;
  }
  if (meteoData && meteoData->fileName && path == meteoData->fileName) {
    // The file in use is gone: its data go, and with them the option.
    meteoData->clear();
    bqSetOption(kUseMeteoFile, 0);
    meteo_file->value(0);
    weatherControls(false);
  }
  // Read again from the folder, so that the deleted name leaves the list. If other files remain
  // and none of them is chosen, the first one becomes the choice.
  eras_prefs_meteo_files_liste();
  meteo_filename->redraw();
}

// ---------------------------------------------------------------- days

// A day selected or unselected in the list changes the days of the next
// run, as a day added does.
void daysClicked(Fl_Widget* list, void*) {
  // The callback may come without a change of selection. The flag is cleared so that the next such
  // call does not make the day tables again for nothing.
  if (!list->changed()) return;
  list->clear_changed();
  prefs_days_changed();
}

void addDay() {
  int dom = 0, month = 0;
  if (!daz_pop_get_date(0, &dom, &month, nullptr)) return;
  const int n = bqErasMoisJourToNum(month, dom);
  if (n < 1) return;
  // The day number itself is stored in the pointer: day 80 is the pointer value 80. Nothing is
  // allocated, so the pointer must not be followed or freed, and two entries for the same day
  // compare equal.
  void* data = reinterpret_cast<void*>(static_cast<intptr_t>(n));
  // A day already in the list is found again and selected instead of being added twice.
  Glyphe* entry = bqGetGlypheByData(kGlypheJourSol, data);
  if (!entry) entry = bqAddGlyphe(kGlypheJourSol, nullptr, data);
  if (entry) entry->selected = 1;
  prefs_days_changed();
}

void deleteDays() {
  if (!joursolGlyphes) return;
  const int before = joursolGlyphes->count;
  // From the last to the first, because disposing of an entry shortens the list and would move the
  // entries still to be visited. The selected flag is also the one that picks days for the
  // calculations, so the days removed are exactly those in use.
  for (int i = joursolGlyphes->count - 1; i >= 0; i--)
    if (joursolGlyphes->items[i].selected) bqDisposeGlyphe(&joursolGlyphes->items[i]);
  if (joursolGlyphes->count != before) prefs_days_changed();
}

// ---------------------------------------------------------------- more options

dazCheckButton* exp_header = nullptr;
dazCheckButton* exp_xyz = nullptr;
dazCheckButton* exp_pointTot = nullptr;
dazCheckButton* exp_onlySS = nullptr;
dazCheckButton* exp_ccv_in_header = nullptr;
dazField* exp_ccv_orients = nullptr;
dazCheckButton* exp_format = nullptr;
dazCheckButton* exp_align = nullptr;
dazFloatField* eras_step = nullptr;
dazCheckButton* compute_ssti = nullptr;
dazCheckButton* exp_ssti = nullptr;

// The box is held as the address of its pointer, because this table is filled before
// buildMoreDialog() has made a single widget. It is read with two dereferences, once the window
// exists.
const struct MoreCheck {
  dazCheckButton** box;
  int option;
} kMoreChecks[] = {{&exp_header, kResExportHeader},
                   {&exp_xyz, kResExportXYZ},
                   {&exp_pointTot, kResExportSumByElement},
                   {&exp_onlySS, kResExportErasOnlySSTime},
                   {&exp_ccv_in_header, kResExportClearSiteValuesInHeader},
                   {&exp_format, kResExportFormatTime},
                   {&exp_align, kResExportAlignPointResults},
                   {&compute_ssti, kErasSunshineTimeIntervals},
                   {&exp_ssti, kResExportSunshineTimeIntervals}};

void buildMoreDialog() {
  // The window that this one belongs to is brought up first: the settings if they have been built,
  // otherwise the main window.
  if (prefsDiag)
    prefsDiag->show();
  else if (mainWindow)
    mainWindow->show();
  Fl_Group* current = Fl_Group::current();
  Fl_Group::current(nullptr);
  // Wide enough for the time step's long label in full size.
  erasMorePrefsDiag = new bq_dialog(420, 320, "More Solar Access options");
  exp_header = check(20, 10, "Export analysis header (scene, element,...)");
  exp_xyz = check(20, 30, "Export points coordinates (x,y,z)");
  exp_pointTot = check(20, 50, "Export Point Element totals (sums) on 3D points");
  exp_onlySS = check(20, 70, "Export ONLY sunshine duration (without direct radiation)");
  exp_ccv_in_header = check(20, 90, "Export Clear site values in header");
  exp_ccv_orients = new dazField(250, 110, 160, 20, "Clear site values orientations [deg] : ");
  exp_ccv_orients->align(FL_ALIGN_LEFT);
  Fl_Box* note = new Fl_Box(20, 130, 390, 30,
                            "coma ',' separated values in degrees. East= 0, ANTI-clockwise.\n"
                            "Set to empty value to use the 8 standard orientations (N, NE, E,...)");
  note->labelfont(FL_ITALIC);
  note->labelsize(10);
  note->labelcolor(0x64646400);
  note->align(FL_ALIGN_INSIDE | FL_ALIGN_RIGHT | FL_ALIGN_WRAP);
  exp_format = check(20, 160, "Format time/period values in hh:mm");
  exp_align = check(20, 180, "Align all results for one point (MultiPoint elements)");
  // Shown in minutes, while kErasTimeStep holds hours: the value is multiplied by 60 when the
  // window opens and divided by 60 when it is applied.
  eras_step =
      floatField(350, 200, 60, 20, "Solar Access calculations sum time step [0,1...3 min] : ", kErasStepRange);
  compute_ssti = check(20, 220, "Compute sunshine time intervals");
  exp_ssti = check(20, 240, "Export sunshine time intervals (if computed)");
  const int W = erasMorePrefsDiag->w(), H = erasMorePrefsDiag->h();
  dazButton* apply = new dazButton(W - 80, H - 30, 70, 25, "Apply");
  // The local name hides the apply() function above. This button goes to eras_more_prefs_cb(),
  // which deals with this window's options alone.
  apply->callback(eras_more_prefs_cb, (void*)2000);
  diag_help_button(erasMorePrefsDiag, eras_more_prefs_cb);
  erasMorePrefsDiag->resizable(nullptr);
  erasMorePrefsDiag->end();
  erasMorePrefsDiag->set_non_modal();
  Fl_Group::current(current);
}

// The orientations typed: "%i," per number, or false when the text holds
// something else or no number.
bool orientationsText(const char* typed, std::string* out) {
  const int length = (int)strlen(typed);
  // Parsed twice: without a buffer to learn how many numbers there are, then into a vector of that
  // size. A count below 1 covers both a text that cannot be read and one without numbers, and
  // leaves the output as it was.
  const int n = daz_parse_float_buf(typed, length, nullptr, 0, true, ',');
  if (n < 1) return false;
  std::vector<float> values(n);
  daz_parse_float_buf(typed, length, values.data(), n, true, ',');
  out->clear();
  // Written back as whole degrees with a comma after each, the last included: "90,180" becomes
  // "90,180,".
  for (float v : values) out->append(std::to_string((int)(v + 0.5f)) + ",");
  return true;
}

}  // namespace

// ---------------------------------------------------------------- interface

void bqPreferencesDialog() {
  if (!prefsDiag) buildDialog();
  // Shown before it is filled, because update_prefs_diag() does nothing for a window that is not
  // shown.
  prefsDiag->show();
  update_prefs_diag();
}

void update_prefs_diag() {
  // May be called at any time, for instance after options have changed elsewhere. A closed window
  // is left alone, as it is filled again at its next opening.
  if (!prefsDiag || !prefsDiag->shown()) return;
  // Values loaded are shown in their normal colour, whatever was refused.
  for (const NumberField& f : numberFields()) bq_field_mark_accepted(f.field);
  t_persp_a->value(bqOptionsList[kPerspAngle].fvalue);
  t_pas_grid->value(bqOptionsList[kPasGrille].fvalue);
  const struct {
    int option;
    dazCheckButton* box;
  } checks[] = {{kElementsOn, elems_on},       {kProjInfosOn, infos_on},    {kBordersOn, bord_on},
                {kGrilleOn, grid_on},          {kAntialiasingOn, antialis_on}, {kTexturesOn, tex_on},
                {kStereoSectors, ster_sect},   {kVisionSectors, vis_sect},  {kResDraw3D, res_3d},
                {kResDrawScene, draw_scene},   {kErasHoursDetail, hours},   {kIsotropicSky, iso_s},
                {kErasDirect, dir},            {kErasDiffused, diff},       {kErasReflected, refl},
                {kKeep3DSTris, tri_3ds}};
  for (const auto& c : checks) c.box->value(on(c.option) ? 1 : 0);
  pref_lat->value(bqOptionsList[kLatitude].fvalue);
  pref_long->value(bqOptionsList[kLongitude].fvalue);
  pref_alt->value(bqOptionsList[kAltitude].fvalue);
  sunrise_hindrance->value(bqOptionsList[kSunriseHindrance].fvalue);
  sunset_hindrance->value(bqOptionsList[kSunsetHindrance].fvalue);
  // The offset is an int option, so it is read from ivalue; the float member is used for the other
  // site values.
  gmt_offset->value((float)bqOptionsList[kGMTOffset].ivalue);
  showDay(dls_start, bqOptionsList[kDaylightSavingStart].ivalue);
  showDay(dls_end, bqOptionsList[kDaylightSavingEnd].ivalue);
  // Back to "None" at each filling, so that a choice made for an earlier Apply does not change
  // scenes again unasked.
  param_applyto->value(0);
  // The registry may have been made again (a new start of the core).
  if (a_jours->glyphes != joursolGlyphes) a_jours->set_glyphes(joursolGlyphes);
  // Per cent to four decimals: 0.3 x 100 is not exactly 30 in floats.
  pref_alb->value(std::round(bqOptionsList[kAlbedoGlobal].fvalue * 1.0e6f) / 1.0e4f);
  a_jours->new_list();
  a_jours->redraw();
  meteo_panel_fill();
  meteo_file->value(on(kUseMeteoFile) ? 1 : 0);
  eras_prefs_meteo_files_liste();
  weatherControls(on(kUseMeteoFile));
  // The option counts from 1 and the menu from 0. An option of 0 gives -1, which is no item.
  // showCells() below reads this choice, so it has to come after.
  triang->value(bqOptionsList[kTriangMethod].ivalue - 1);
  tr_x_cells->value((float)bqOptionsList[kGriddingXcells].ivalue);
  tr_y_cells->value((float)bqOptionsList[kGriddingYcells].ivalue);
  showCells(triang->value() == 2);
  temp_dir->value(Bq->tempDir);
  save_check->value(0);
  prefsDiag->redraw();
}

void eras_prefs_meteo_files_liste() {
  if (!meteo_filename) return;
  // The name to choose again is copied before the list is cleared, as it may come from one of the
  // items about to go. The file in use has precedence over the item chosen.
  std::string keep;
  if (meteoData && meteoData->fileName) {
    const char* name = daz_filename_name(meteoData->fileName);
    keep = name ? name : "";
  } else {
    keep = chosenWeatherFile();
  }
  const std::string folder = std::string(bq_meteo_dir()) + "/";
  DIR* d = opendir(folder.c_str());
  // The folder is opened before the list is cleared, so a failure here leaves the former list
  // standing.
  if (!d) {
    Bq->error("Meteo files list : Unable to open '%s' directory.", folder.c_str());
    return;
  }
  meteo_filename->clear();
  while (dirent* e = readdir(d)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..") || !strcmp(e->d_name, "_temp_")) continue;
    // Added under a plain label and renamed: add() would read '/', '&' and
    // '_' in a file name as menu syntax.
    const int i = meteo_filename->add("x");
    meteo_filename->replace(i, e->d_name);
    if (keep == e->d_name) meteo_filename->value(i);
  }
  closedir(d);
  // Never an empty choice over a list of files: the first one stands for the
  // file that ticking "Use weather data file" would use.
  if (!meteo_filename->mvalue() && meteo_filename->size() > 1) meteo_filename->value(0);
  meteo_filename->redraw();
}

// The question "would Apply change something?", asked when the window is closed. Each comparison
// undoes the conversion made in apply(), so a change in one of them must be matched in the other.
// The list of days is left out because its changes have already taken effect.
bool prefs_edits_pending() {
  if (!prefsDiag) return false;
  if (differs(t_persp_a->value(), bqOptionsList[kPerspAngle].fvalue) ||
      differs(t_pas_grid->value(), bqOptionsList[kPasGrille].fvalue) ||
      differs(pref_lat->value(), bqOptionsList[kLatitude].fvalue) ||
      differs(pref_long->value(), bqOptionsList[kLongitude].fvalue) ||
      differs(pref_alt->value(), bqOptionsList[kAltitude].fvalue) ||
      differs(sunrise_hindrance->value(), bqOptionsList[kSunriseHindrance].fvalue) ||
      differs(sunset_hindrance->value(), bqOptionsList[kSunsetHindrance].fvalue) ||
      differs(pref_alb->value(), bqOptionsList[kAlbedoGlobal].fvalue * 100.0f) ||
      (int)gmt_offset->value() != bqOptionsList[kGMTOffset].ivalue)
    return true;
  const struct {
    int option;
    dazCheckButton* box;
  } checks[] = {{kElementsOn, elems_on},     {kProjInfosOn, infos_on},      {kBordersOn, bord_on},
                {kGrilleOn, grid_on},        {kAntialiasingOn, antialis_on}, {kTexturesOn, tex_on},
                {kStereoSectors, ster_sect}, {kVisionSectors, vis_sect},    {kResDraw3D, res_3d},
                {kResDrawScene, draw_scene}, {kErasHoursDetail, hours},     {kIsotropicSky, iso_s},
                {kErasDirect, dir},          {kErasDiffused, diff},         {kErasReflected, refl},
                {kKeep3DSTris, tri_3ds},     {kUseMeteoFile, meteo_file}};
  for (const auto& c : checks)
    if ((c.box->value() != 0) != on(c.option)) return true;
  // The same rule as in apply(): one date alone counts as none, so with both options at 0 a lone
  // start date is not a pending edit.
  const bool both = strlen(dls_start->value()) > 1 && strlen(dls_end->value()) > 1;
  if ((both ? readDay(dls_start) : 0) != bqOptionsList[kDaylightSavingStart].ivalue ||
      (both ? readDay(dls_end) : 0) != bqOptionsList[kDaylightSavingEnd].ivalue)
    return true;
  // A target for the site values is pending even when no value has changed, because Apply would
  // still write them into scenes.
  if (getMenuDataValue(param_applyto) != 0) return true;
  if ((triang->value() < 0 ? 0 : triang->value() + 1) != bqOptionsList[kTriangMethod].ivalue ||
      (int)tr_x_cells->value() != bqOptionsList[kGriddingXcells].ivalue ||
      (int)tr_y_cells->value() != bqOptionsList[kGriddingYcells].ivalue)
    return true;
  if (strcmp(temp_dir->value(), Bq->tempDir) != 0) return true;
  return meteo_panel_changed() || save_check->value() != 0;
}

// More than a check: missing folders are made on the way. The output is written only on success
// and the user has been told of each failure, so the caller simply stops on false.
bool bq_check_temp_dir(const char* typed, char* out, int size) {
  // At least one byte, so that there is a valid, ended text even for a size of 0 or less.
  std::vector<char> checked(size > 0 ? size : 1, 0);
  switch (bqTempDirText(typed, checked.data(), size)) {
    case kTempDirEmpty:
      Bq->error("%s", getLS("lsk_prefs_temp_1", true));
      return false;
    case kTempDirTooLong:
      Bq->error(getLS("lsk_prefs_temp_2", true), size - 1);
      // One less than the buffer, since the closing zero takes a place: the number given is the
      // longest text that fits.
      return false;
    case kTempDirRoot: {
      std::string root = typed;
      // The message shows the root with a closing slash, added if the user left it out. Looking at
      // the last character is allowed because an empty text has its own case above.
      if (root.back() != '/' && root.back() != '\\') root += '/';
      Bq->error(getLS("lsk_prefs_temp_3", true), root.c_str());
      return false;
    }
    default:
      break;
  }
  const std::string path = checked.data();
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    // Each missing folder of the path, from the top down.
    for (size_t end = path.find('/', 1); end != std::string::npos; end = path.find('/', end + 1)) {
      // Each part keeps its closing slash. The search starts after the leading one, so for
      // "/data/run/out" the parts are "/data/" and "/data/run/", and the last folder is left to
      // the step after the loop.
      const std::string part = path.substr(0, end + 1);
      if (stat(part.c_str(), &info) == 0) continue;
      // Open to the owner and the group, less what the process's umask takes away.
      if (mkdir(part.c_str(), 0770) != 0) {
        Bq->error(getLS("lsk_prefs_temp_4", true), path.c_str(), strerror(errno));
        return false;
      }
    }
    // A path ending in a slash has been made completely by the loop, and stat() then finds it;
    // without the slash the last folder is made here.
    if (stat(path.c_str(), &info) != 0 && mkdir(path.c_str(), 0770) != 0) {
      Bq->error(getLS("lsk_prefs_temp_4", true), path.c_str(), strerror(errno));
      return false;
    }
  } else if (!S_ISDIR(info.st_mode)) {
    // stat() succeeded, so errno holds nothing useful; the reason is given as ENOTDIR by hand.
    Bq->error(getLS("lsk_prefs_temp_4", true), path.c_str(), strerror(ENOTDIR));
    return false;
  }
  snprintf(out, size, "%s", path.c_str());
  return true;
}

void prefs_dis_callback(Fl_Widget*, void* code) {
  switch ((long)code) {
    case 62:
      apply();
      break;
    case 57:
      // The help opens at the section of the tab in front, found by the numbers given in
      // prefs_tabs.
      switch (bqTabInfoCurrent(prefs_tabs)) {
        case 1001:
          bqHelpDialog("bq_prefs_win.html#display", nullptr);
          break;
        case 1002:
          bqHelpDialog("bq_prefs_win.html#eras", nullptr);
          break;
        case 1004:
          bqHelpDialog("bq_prefs_win.html#misc", nullptr);
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

void misc_prefs_dis_callback(Fl_Widget*, void* code) {
  switch ((long)code) {
    case 1000:
      showCells(triang->value() == 2);
      break;
    case 2000:
      // Null means that the user cancelled. The directory chosen only goes into the field; it is
      // checked and taken on Apply, like one that was typed.
      if (const char* chosen = daz_get_dir(Bq->tempDir)) temp_dir->value(chosen);
      break;
    default:
      break;
  }
}

// Receives the tool buttons of the days, the weather file box and the controls of the monthly
// panel, which is handed this callback when it is built.
void eras_prefs_dis_callback(Fl_Widget*, void* code) {
  switch ((long)code) {
    case 1105:
      meteo_panel_value_changed();
      break;
    case 1200:
      weatherControls(meteo_file->value() != 0);
      break;
    case 1500:
      bqErasMorePrefsDialog();
      break;
    case 67:
      addDay();
      break;
    case 59:
      deleteDays();
      break;
    default:
      break;
  }
}

void eras_prefs_mf_dis_callback(Fl_Widget*, void* code) {
  switch ((long)code) {
    case 67:
      newWeatherFile();
      break;
    case 55: {
      const std::string name = chosenWeatherFile();
      if (!name.empty()) bqMeteoFileDialog(name.c_str());
      break;
    }
    case 59:
      deleteWeatherFile();
      break;
    default:
      break;
  }
}

// Brings everything that depends on the selected days up to date: the list, the tables of the next
// run, then the results on show. While a computation runs only the list is refreshed, since the
// rest would replace tables in use.
void prefs_days_changed() {
  if (a_jours) {
    a_jours->new_list();
    a_jours->redraw();
  }
  // A run uses the tables it made; it makes them again at its next start.
  if (computation_on) return;
  // Counted first because erasInit() needs to know how many days to prepare for. A negative answer
  // from it skips the filling of the table.
  int selected = 0;
  for (int i = 0; joursolGlyphes && i < joursolGlyphes->count; i++)
    if (joursolGlyphes->items[i].selected) selected++;
  if (erasInit(selected) >= 0) {
    const float latitude = bqOptionsList[kLatitude].fvalue;
    // usedJours_nb is both the count of days and the index of the next free place; stopping at the
    // number selected keeps the writing within what was asked of erasInit().
    for (int i = 0; joursolGlyphes && i < joursolGlyphes->count && usedJours_nb < selected; i++) {
      const Glyphe& g = joursolGlyphes->items[i];
      int month = 0, dom = 0;
      if (!g.selected || !bqErasNumToMoisJour((int)reinterpret_cast<intptr_t>(g.data), &month, &dom)) continue;
      jourSolaire& d = usedJours[usedJours_nb];
      d.mois = (short)month;
      d.jour = (short)dom;
      erasCalculerJourSolaire(&d, latitude);
      // A day is counted only if its arc could be worked out; otherwise its place is used again by
      // the next one. With three days of which the second fails, the third goes into place 1 and
      // the count ends at 2.
      if (d.arcOk) usedJours_nb++;
    }
  }
  // The days chosen here are those of the next run. Results on show keep the
  // days of their own file: the view's, else those the results window is
  // open on, take them back (their values are read with them), and results
  // that cannot be read so are shown no more.
  auto daysOfFile = [](const Calcul* c) {
    return c && c->analysis && (c->analysis->key == kSolarAccess || c->analysis->key == kComfort);
  };
  // Results in the main view come first. The results window counts only if it is open and its
  // Calcul is still in the registry, as the pointer could otherwise refer to one that has been
  // removed.
  Calcul* shown = mainProjView ? mainProjView->calcul : nullptr;
  if (!daysOfFile(shown) && courbesDiag && courbesDiag->shown() && c_calcul &&
      bqGetGlypheByData(kGlypheCalcul, c_calcul))
    shown = c_calcul;
  if (!daysOfFile(shown)) shown = nullptr;
  // When the days of the file cannot be taken back, the view lets go of the results instead of
  // drawing them with the wrong days.
  if (shown && !courbes_own_days(shown) && mainProjView && mainProjView->calcul == shown)
    mainProjView->calcul = nullptr;
  // Results read under the old days are read again, with their own days.
  for (int i = 0; calculGlyphes && i < calculGlyphes->count; i++)
    if (Calcul* c = static_cast<Calcul*>(calculGlyphes->items[i].data)) c->isRead = 0;
  // Cleared together with the isRead flags, so that values read under the former days are not
  // taken for current ones.
  calculValuesOwner = nullptr;
  if (mainProjView) {
    mainProjView->needsRedraw = 1;
    mainProjView->redraw();
  }
  // Solar results made with other days end (and come back when the days
  // are theirs again); the user is told as for a changed scene.
  bqMainScenesChanged();
}

void bqErasMorePrefsDialog() {
  if (!erasMorePrefsDiag) buildMoreDialog();
  // Loaded from the options at each opening, so edits left without Apply are gone the next time.
  for (const MoreCheck& c : kMoreChecks) (*c.box)->value(on(c.option) ? 1 : 0);
  const char* orients = bqOptionsList[kResExportClearSiteOrients].svalue;
  exp_ccv_orients->value(orients ? orients : "");
  // Hours to minutes: an option of 0.05 is shown as 3, the top of the range.
  eras_step->value(bqOptionsList[kErasTimeStep].fvalue * 60.0f);
  bq_field_mark_accepted(eras_step);
  erasMorePrefsDiag->show();
}

void eras_more_prefs_cb(Fl_Widget*, void* code) {
  switch ((long)code) {
    case 2000: {
      // Nothing is applied while the time step is refused.
      float step = 0;
      // Read before any option is set, so that a refused step leaves them all unchanged and the
      // window open.
      if (!bq_field_take(eras_step, kErasStepRange, &step)) break;
      const int first[] = {kResExportHeader,         kResExportXYZ,          kResExportAlignPointResults,
                           kResExportFormatTime,     kResExportErasOnlySSTime, kResExportSumByElement,
                           kResExportClearSiteValuesInHeader};
      for (int option : first)
        for (const MoreCheck& c : kMoreChecks)
          if (c.option == option) bqSetOption(option, (int)((*c.box)->value() != 0));
      const char* typed = exp_ccv_orients->value();
      if (!typed[0]) {
        // An empty text stores a null, which stands for the eight standard orientations named in
        // the window's note.
        bqSetOption(kResExportClearSiteOrients, (const char*)nullptr);
      } else {
        std::string text;
        // A text that cannot be read keeps the orientations stored before; the other options are
        // applied all the same and the window closes.
        if (orientationsText(typed, &text))
          bqSetOption(kResExportClearSiteOrients, text.c_str());
        else
          Bq->error("%s", "Invalide values detected in clear site values orientations !");
      }
      bqSetOption(kErasTimeStep, step / 60.0f);
      bqSetOption(kErasSunshineTimeIntervals, (int)(compute_ssti->value() != 0));
      bqSetOption(kResExportSunshineTimeIntervals, (int)(exp_ssti->value() != 0));
      erasMorePrefsDiag->hide();
      // The step and the sunshine intervals end the solar results made
      // with others, as the settings' options do.
      bqMainScenesChanged();
      break;
    }
    case 57:
      bqHelpDialog("bq_prefs_win.html#eras", nullptr);
      break;
    default:
      break;
  }
}
