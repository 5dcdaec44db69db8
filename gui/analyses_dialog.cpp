/*
 * Runs the window that crosses ticked analyses, scenes and elements into computations and manages
 * the resulting list. The widgets are built once, and the lists show the shared glyph stacks,
 * whose ticks are the selection the actions work on. Buttons, tools and the window's hook hand a
 * numeric code to ana_action, which refuses changes during a run or a load; the elements' tools
 * have their own callback with the same test. Deleting clears the view and the element editor of
 * what goes away, then hands the stacks to the lists again. Row drawing relies on column positions
 * shared with the headings and the upper lists.
 */
#include "gui/analyses_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Progress.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/element.h"
#include "analyses/multi_calcul.h"
#include "core/bq.h"
#include "core/key_labels.h"
#include "core/locale.h"
#include "core/options.h"
#include "gui/computation_run.h"
#include "gui/help_window.h"
#include "gui/main_actions.h"
#include "gui/courbes_dialog.h"
#include "gui/element_dialog.h"
#include "gui/main_window.h"
#include "gui/proj_view.h"
#include "gui/toolbars.h"
#include "gui/window_place.h"
#include "model/projection.h"
#include "model/registry.h"
#include "model/scene.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_widgets.h"

// Null until buildDialog has run, like the widget pointers below, so code reachable before the
// first opening tests it first.
bq_dialog* anaDiag = nullptr;
// Holds the callback code of a heading button: 124 analysis, 120 scene, 121 element, 1000 the "S"
// column.
int cal_sort_by = 124;
// 1 sorts upwards, 0 downwards. As the column starts at 124, a first click on the analysis heading
// already counts as a repeat and turns this to 0.
unsigned char sort_up = 1;
// Pixel width of the longest scene title plus a margin of 20; the 50 holds until set_model_pix_len
// first measures the titles.
int max_model_pix_len = 50;
// Where item_draw starts the scene title, as elem_x is for the element title; both are moved when
// the list is resized.
int modele_x = 120;
int elem_x = 240;
bq_glyphe_browser* a_type = nullptr;
bq_glyphe_browser* a_groupe = nullptr;
bq_element_browser* a_elem = nullptr;
bq_calcul_browser* cals = nullptr;
Fl_Group* e_grp = nullptr;
Fl_Group* cal_grp = nullptr;
dazCheckButton* force_exec = nullptr;
dazButton* a_add = nullptr;
dazButton* ana_sort = nullptr;
dazButton* _exe = nullptr;
Fl_Group* _wrk = nullptr;
Fl_Image* a_done = nullptr;
Fl_Image* a_todo = nullptr;
Fl_Image* a_stopped = nullptr;

Fl_Menu_Item analyses_menu[] = {
    {"Change Scene", 0, analyses_menu_cb, (void*)55, 0, FL_NORMAL_LABEL, 0, 12, 56},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0}};

void analyses_menu_cb(Fl_Widget*, void*) {}

namespace {

// The numbers are local to ana_elem_dis_callback: 59 deletes elements here, while 59 in cal_tools
// deletes computations. A null row closes the table.
bqToolBarItem ana_elem_tools[] = {
    {"", "lsk_ana_win_tools_1", ana_elem_dis_callback, 55, 0, true},
    {"", "lsk_ana_win_tools_2", ana_elem_dis_callback, 59, 0, false},
    {nullptr, nullptr, nullptr, 0, 0, false}};

bqToolBarItem cal_tools[] = {
    {"", "lsk_ana_win_tools_3", ana_dis_callback, 202, 0, false},
    {"", "lsk_ana_win_tools_4", ana_dis_callback, 203, 0, false},
    {"", "lsk_ana_win_tools_5", ana_dis_callback, 59, 0, true},
    {"", "lsk_ana_win_tools_6", ana_dis_callback, 64, 0, true},
    {"", "lsk_ana_win_tools_7", ana_dis_callback, 66, 0, false},
    {nullptr, nullptr, nullptr, 0, 0, false}};

// Gives an empty text, never null, for null data, an entry not found or one without a title, so
// callers can measure and draw the result untested.
const char* titleOf(int kind, void* data) {
  Glyphe* g = data ? bqGetGlypheByData(kind, data) : nullptr;
  return g && g->title ? g->title : "";
}

// Does no bounds check, and the entry's data may be null: callers stay below count and test the
// result.
Calcul* calculAt(int i) { return static_cast<Calcul*>(calculGlyphes->items[i].data); }

void anaHook(bq_dialog*, int code) { ana_action(code); }

// The view no longer shows a computation that goes away.
void clearViewOf(bool (*goes)(Calcul*)) {
  // Must run before the deletion: the test `goes` looks into the computation, its element and
  // their entries, which must still exist.
  if (!mainProjView || !mainProjView->calcul || !goes(mainProjView->calcul)) return;
  mainProjView->groupe(nullptr);
  mainProjView->calcul = nullptr;
  mainProjView->proj = nullptr;
  mainProjView->needsRedraw = 1;
  mainProjView->redraw();
}

bool calculSelected(Calcul* c) {
  Glyphe* g = bqGetGlypheByData(kGlypheCalcul, c);
  return g && g->selected;
}

// Matches a computation through the tick of its element, not its own; one without an element never
// matches.
bool elementSelected(Calcul* c) {
  Glyphe* g = c->element ? bqGetGlypheByData(kGlypheElement, c->element) : nullptr;
  return g && g->selected;
}

bool anyTicked(const glypheStack* stack) {
  for (int i = 0; stack && i < stack->count; i++)
    if (stack->items[i].selected) return true;
  return false;
}

void addComputations() {
  // Kept to tell at the end whether the list grew, whatever was refused or failed in between.
  const int before = calculGlyphes->count;
  // An analysis, a scene and an element ticked: whatever is refused, the
  // user did select something, and is not told otherwise.
  const bool ticked = anyTicked(calculateurGlyphes) && anyTicked(modeleGlyphes) && anyTicked(elementGlyphes);
  // `met` means that at least one full combination was tried, even if its creation failed;
  // `refused` that a ticked analysis was turned away.
  bool refused = false, met = false;
  int failed = 0;
  for (int a = 0; a < calculateurGlyphes->count; a++) {
    Glyphe* ga = &calculateurGlyphes->items[a];
    Analysis* analysis = static_cast<Analysis*>(ga->data);
    if (!ga->selected || !analysis) continue;
    // This analysis is turned down before its scenes and elements are looked at; the other ticked
    // analyses go on.
    if (analysis->key == kViewLengths) {
      refused = true;
      continue;
    }
    // Each accepted analysis is crossed with all ticked scenes and elements: 2 analyses, 3 scenes
    // and 1 element make 6 attempts.
    for (int s = 0; s < modeleGlyphes->count; s++) {
      Glyphe* gs = &modeleGlyphes->items[s];
      if (!gs->selected) continue;
      for (int e = 0; e < elementGlyphes->count; e++) {
        Glyphe* ge = &elementGlyphes->items[e];
        if (!ge->selected) continue;
        met = true;
        Calcul* c = bqCreateCalcul(analysis, static_cast<Groupe*>(gs->data), static_cast<Element*>(ge->data), true);
        if (c)
          WS_changed_p = 1;
        else
          failed++;
      }
    }
  }
  cals->set_glyphes(calculGlyphes);
  if (refused) Bq->info("%s", getLS("lsk_ana_add_1", true));
  // With just the refused analysis ticked, beside a scene and an element, `met` is false but
  // `ticked` is true, so the user reads the refusal alone.
  if (!met && !ticked) Bq->info("%s", getLS("lsk_ana_add_2", true));
  // The registry refused to grow: say so rather than pretend it was added.
  if (failed) Bq->error(getLS("lsk_ana_add_3", true), failed);
  // A message window is shown over the main window, which it raises: the
  // manager comes back in front, where the next Add is ticked.
  if ((refused || !met || failed) && anaDiag->shown()) anaDiag->show();
  // New rows can bring a longer scene title, so the element column is placed again before the
  // redraw.
  if (calculGlyphes->count > before) {
    set_model_pix_len();
    cals->redraw();
  }
  // The three source lists are unticked even after a refusal or a failure, so the next Add starts
  // from nothing ticked.
  a_type->check_none();
  a_groupe->check_none();
  a_elem->check_none();
}

void deleteComputations() {
  clearViewOf(calculSelected);
  int removed = 0;
  // Going from the end keeps the indices still to be visited valid while entries are removed.
  for (int i = calculGlyphes->count - 1; i >= 0; i--) {
    if (!calculGlyphes->items[i].selected) continue;
    calculGlyphes->del(&calculGlyphes->items[i]);
    removed++;
  }
  if (!removed) return;
  cals->set_glyphes(calculGlyphes);
  cals->position(0);
  cals->redraw();
  update_courbes_dialog();
  WS_changed_p = 1;
}

// Raises the ticked rows by one place. Going downwards keeps a block together: from A, b, c with b
// and c ticked, b passes A, then c passes A, giving b, c, A. A ticked block already at the top
// stays, as a ticked row never passes another.
void moveUp() {
  const int n = calculGlyphes->count;
  for (int i = 1; n >= 2 && i < n; i++) {
    Glyphe* g = &calculGlyphes->items[i];
    Glyphe* above = &calculGlyphes->items[i - 1];
    if (g->selected && !above->selected) swap_glyphes(g, above);
  }
  cals->redraw();
  WS_changed_p = 1;
}

// The mirror of moveUp, walked from the bottom: b, c, A with b and c ticked becomes b, A, c, then
// A, b, c. The opposite direction would carry one row all the way down in a single call.
void moveDown() {
  const int n = calculGlyphes->count;
  for (int i = n - 1; n >= 2 && i >= 1; i--) {
    Glyphe* g = &calculGlyphes->items[i];
    Glyphe* above = &calculGlyphes->items[i - 1];
    if (!g->selected && above->selected) swap_glyphes(g, above);
  }
  cals->redraw();
  WS_changed_p = 1;
}

// A new column starts upwards, a repeated one changes direction: 120 sorts up, 120 again sorts
// down, then 121 sorts up. The code is stored before sorting because sort_value_str reads the
// column from cal_sort_by.
void sortBy(int code) {
  if (code != cal_sort_by) {
    cal_sort_by = code;
    sort_up = 1;
  } else {
    sort_up = !sort_up;
  }
  if (calculGlyphes->count > 1)
    bqSortGlyphesByTitre(sort_value_str, calculGlyphes->items, 0, calculGlyphes->count - 1, sort_up != 0);
  cals->redraw();
}

void exportAll() {
  // Brings the states up to date first, so that results of a scene changed since are not taken as
  // complete below.
  calculCheckScenes();
  // A first pass looks for something to export, so that no directory is asked for in vain.
  bool any = false;
  for (int i = 0; i < calculGlyphes->count; i++) {
    Calcul* c = calculAt(i);
    if (calculGlyphes->items[i].selected && c && c->state == calculComplete) any = true;
  }
  if (!any) {
    Bq->info("%s", getLS("lsk_ana_export_1", true));
    return;
  }
  const char* chosen = daz_get_dir(nullptr);
  // Null means that no directory was chosen; nothing has been changed yet.
  if (!chosen) return;
  char dir[1024];
  snprintf(dir, sizeof dir, "%s", chosen);
  size_t len = strlen(dir);
  // Drops one trailing slash, as the path below adds its own: "/tmp/out/" becomes "/tmp/out". The
  // length test keeps the root "/" from becoming empty.
  if (len > 1 && dir[len - 1] == '/') dir[len - 1] = 0;
  main_stop_sequence();
  if (_wrk) _wrk->show();
  int saved = 0;
  std::string last;
  for (int i = 0; i < calculGlyphes->count; i++) {
    Calcul* c = calculAt(i);
    if (!calculGlyphes->items[i].selected || !c || c->state != calculComplete || !c->resPath) continue;
    // The path has room for the longest parts: 1023 characters, a slash, 1023 more and the closing
    // zero make 2048, below 2100.
    char name[1024], path[2100];
    daz_filename_set_ext(name, daz_filename_name(c->resPath), "txt", sizeof name);
    snprintf(path, sizeof path, "%s/%s", dir, name);
    if (user_notif_o) {
      user_notif_o->copy_label(path);
      user_notif_o->redraw();
    }
    // The loop does not return to the event loop, so the new label would not be painted before the
    // end without this.
    Fl::flush();
    if (c->Export(path, true)) {
      saved++;
      last = path;
    }
  }
  // Failures have been told one by one; the status line says what was saved.
  if (saved == 1)
    Bq->notify(getLS("lsk_tools_cb_saved", true), last.c_str());
  else if (saved > 1)
    Bq->notify(getLS("lsk_ana_export_2", true), saved, dir);
  else if (user_notif_o) {
    user_notif_o->copy_label("Ready.");
    user_notif_o->redraw();
  }
  Fl::flush();
  if (_wrk) _wrk->hide();
}

// The first ticked computation on a polyline or a zone serves as the starting point; the rest of
// the selection is left to bqCreateMultiCalculOnSelection. Without such a computation nothing
// happens.
void mergeSelection() {
  Calcul* first = nullptr;
  for (int i = 0; i < calculGlyphes->count && !first; i++) {
    Calcul* c = calculAt(i);
    if (calculGlyphes->items[i].selected && c && c->element &&
        (c->element->type == kElementPolyline || c->element->type == kElementZone))
      first = c;
  }
  if (!first) return;
  Calcul* merged = bqCreateMultiCalculOnSelection(first);
  // The returned object belongs to this function; deleting null does nothing.
  delete merged;
  cals->redraw();
}

// The results window is hidden and the view cleared while the elements still exist. Computations
// on a deleted element count as going away too, hence both lists are given their stacks again.
void deleteElements() {
  if (courbesDiag && courbesDiag->shown()) courbesDiag->hide();
  clearViewOf(elementSelected);
  int removed = 0;
  bool editorHeld = false;
  for (int i = elementGlyphes->count - 1; i >= 0; i--) {
    if (!elementGlyphes->items[i].selected) continue;
    Element* e = static_cast<Element*>(elementGlyphes->items[i].data);
    // Compared before the deletion and remembered, so that the editor is reset once, after the
    // loop, however many elements go.
    if (e && (e == _edited_elem || e == _edited_multi_elem)) editorHeld = true;
    elementGlyphes->del(&elementGlyphes->items[i]);
    removed++;
  }
  // The element editor never keeps an element that is gone: it starts anew.
  if (editorHeld) {
    _edited_elem = _edited_multi_elem = nullptr;
    if (elemDiag) elem_to_elem_diag(nullptr);
  }
  if (removed) {
    a_elem->set_glyphes(elementGlyphes);
    cals->set_glyphes(calculGlyphes);
    a_elem->position(0);
    cals->position(0);
    a_elem->redraw();
    cals->redraw();
    WS_changed_p = 1;
    Projection* p = mainProjView ? mainProjView->proj : nullptr;
    // The view is redrawn when the option showing elements is on and a projection is set, except
    // for a hidden one whose code lies from kProjIsoaire to kProjSolarPaths.
    if (bqOptionsList[kElementsOn].ivalue && p && !(p->code >= kProjIsoaire && p->code <= kProjSolarPaths && p->hidden)) {
      mainProjView->needsRedraw = 1;
      mainProjView->redraw();
    }
  }
  update_courbes_dialog();
}

// The code travels inside the callback's pointer argument and is cast back in ana_dis_callback; it
// is never followed as an address. `keep` may be null when the button is not needed later.
void headerButton(int x, int y, int w, int h, const char* label, long code, dazButton** keep) {
  dazButton* b = new dazButton(x, y, w, h);
  b->copy_label(label);
  b->labelsize(10);
  b->box(FL_THIN_UP_BOX);
  b->callback(ana_dis_callback, (void*)code);
  if (keep) *keep = b;
}

// Widgets made between a group's begin and end become its children, so the order of construction
// decides the nesting. Called once, by bqAnalyseDialog, while anaDiag is null.
void buildDialog() {
  anaDiag = new bq_dialog(50, 50, 400, 380);
  anaDiag->copy_label(getLS("lsk_ana_win_1", true));
  anaDiag->hook = anaHook;
  anaDiag->begin();

  a_type = new bq_glyphe_browser(2, 15, 118, 94);
  a_type->copy_label(getLS("lsk_ana_win_2", true));
  a_type->set_glyphes(calculateurGlyphes);
  a_groupe = new bq_glyphe_browser(121, 15, 126, 94);
  a_groupe->copy_label(getLS("lsk_ana_win_3", true));
  a_groupe->set_glyphes(modeleGlyphes);

  e_grp = new Fl_Group(248, 15, 150, 94);
  e_grp->box(FL_BORDER_FRAME);
  e_grp->color(39);
  a_elem = new bq_element_browser(248, 15, 124, 94);
  a_elem->copy_label(getLS("lsk_ana_win_4", true));
  a_elem->set_glyphes(elementGlyphes);
  bqCreerToolBar(ana_elem_tools, 373, 22, 23, 18, 3, true);
  // Extra width goes to the list, and the tools beside it keep theirs.
  e_grp->resizable(a_elem);
  e_grp->end();

  Fl_Group* addRow = new Fl_Group(0, 110, 400, 30);
  addRow->box(FL_NO_BOX);
  addRow->color(anaDiag->color());
  // An invisible point to the right of the Add button, which ends at x 220. As the row's resizable
  // it takes the extra width, so the tick box and the button keep their sizes.
  Fl_Box* spring = new Fl_Box(230, 116, 1, 1);
  spring->box(FL_NO_BOX);
  force_exec = new dazCheckButton(5, 119, 110, 20);
  force_exec->copy_label(getLS("lsk_ana_win_5", true));
  force_exec->labelcolor(72);
  // The colour the label returns to when the pointer leaves it.
  force_exec->rememberedLabelColor = 72;
  a_add = new dazButton(160, 116, 60, 25);
  a_add->copy_label(getLS("lsk_ana_win_6", true));
  a_add->labelsize(12);
  a_add->copy_tooltip(getLS("lsk_ana_win_6_1", true));
  a_add->callback(ana_dis_callback, (void*)51);
  addRow->resizable(spring);
  addRow->end();

  cal_grp = new Fl_Group(2, 148, 396, 182);
  cal_grp->box(FL_BORDER_FRAME);
  cal_grp->color(39);
  headerButton(4, 150, 20, 14, "S", 1000, nullptr);
  const char* analysesLabel = getLS("lsk_ana_win_2", true);
  const char* scenesLabel = getLS("lsk_ana_win_3", true);
  const char* elementsLabel = getLS("lsk_ana_win_4", true);
  headerButton(25, 150, 94, 14, analysesLabel, 124, &ana_sort);
  headerButton(120, 150, 123, 14, scenesLabel, 120, nullptr);
  headerButton(244, 150, 128, 14, elementsLabel, 121, nullptr);
  cals = new bq_calcul_browser(2, 165, 370, 165);
  cals->textfont(5);
  cals->set_glyphes(calculGlyphes);
  Fl_Group* tools = new Fl_Group(372, 165, 25, 164);
  bqCreerToolBar(cal_tools, 373, 167, 23, 18, 3, true);
  // Without a resizable the tools keep their size and place when the group is stretched along with
  // the list.
  tools->resizable(nullptr);
  tools->end();
  cal_grp->resizable(cals);
  cal_grp->end();

  const int w = anaDiag->w(), h = anaDiag->h();
  _wrk = new Fl_Group(150, h - 40, 45, 40);
  _wrk->box(FL_NO_BOX);
  _wrk->copy_label(getLS("lsk_ana_win_7", true));
  _wrk->align(FL_ALIGN_RIGHT);
  _wrk->labelfont(FL_BOLD);
  _wrk->labelsize(11);
  _wrk->labelcolor(136);
  Fl_Box* digger = new Fl_Box(150, h - 40, 40, 40);
  digger->box(FL_NO_BOX);
  digger->image(getIcone(20004, 1));
  _wrk->end();
  // Hidden until an action that takes time shows it, as exportAll does around its loop.
  _wrk->hide();

  _exe = new dazButton(w - 90, h - 41, 70, 36);
  _exe->copy_label(getLS("lsk_ana_exe_1", true));
  _exe->image(getIcone(71, 1));
  _exe->labelfont(FL_BOLD);
  _exe->labelsize(12);
  _exe->copy_tooltip(getLS("lsk_ana_exe_2", true));
  _exe->callback(ana_dis_callback, (void*)71);

  diag_help_button(anaDiag, ana_dis_callback);

  anaDiag->end();
  // The computations list takes the window's growth; the minimum size keeps the fixed parts
  // usable.
  anaDiag->resizable(cals);
  anaDiag->size_range(395, 370);
  // Keeps the window above the main one while the main one still takes input.
  anaDiag->set_non_modal();
  // Puts the right edge 5 pixels inside the main window's: with that window at x 0 and 1200 wide,
  // this one, 400 wide, starts at 795.
  if (mainWindow)
    bq_place_dialog(anaDiag, mainWindow->x() + mainWindow->w() - 5 - anaDiag->w(), mainWindow->y() + 31);

  // Each icon is fetched when the one before was found, so a_stopped is set when all three are
  // there; otherwise item_draw uses letters for all states.
  a_done = getIcone(calculComplete, 1);
  if (a_done) a_todo = getIcone(calculNoResults, 1);
  if (a_todo) a_stopped = getIcone(calculPartial, 1);
}

}  // namespace

// A load in progress hands the scenes and elements it has read to the
// computations it makes: nothing may free them before it ends.
bool ana_changes_allowed() { return !computation_on && !bq_loading_on; }

// The window is shown before the refresh because update_analyses_diag leaves the ticks and scroll
// positions alone while it is hidden.
void bqAnalyseDialog() {
  if (!calculGlyphes) return;
  if (!anaDiag) buildDialog();
  force_exec->value(0);
  anaDiag->show();
  update_analyses_diag();
}

// The lists are renewed even while the window is hidden, so that they hold no outdated entries;
// unticking, scrolling to the top and redrawing wait until it is shown.
void update_analyses_diag() {
  if (!anaDiag) return;
  a_elem->new_list();
  a_groupe->new_list();
  cals->new_list();
  set_model_pix_len();
  if (!anaDiag->shown()) return;
  a_type->check_none();
  a_groupe->check_none();
  a_groupe->position(0);
  a_elem->position(0);
  cals->position(0);
  a_elem->redraw();
  cals->redraw();
}

// The check comes first in the condition so that the states are updated even when the window was
// never built or is hidden.
void analyses_scenes_changed() {
  if (calculCheckScenes() > 0 && anaDiag && anaDiag->shown()) cals->redraw();
}

// The longest title is chosen by its number of bytes and then measured in the list's font, which
// must be set before fl_width. With no titles the result is 20.
void set_model_pix_len() {
  const char* longest = "";
  for (int i = 0; calculGlyphes && i < calculGlyphes->count; i++) {
    Calcul* c = calculAt(i);
    const char* t = c ? titleOf(kGlypheModele, c->groupe) : "";
    if (strlen(t) > strlen(longest)) longest = t;
  }
  if (cals) fl_font(cals->textfont(), cals->textsize());
  max_model_pix_len = (int)fl_width(longest) + 20;
  // The element column starts under its list unless scene titles need more room: with the scenes
  // list at 121, a length of 170 gives 311, beyond 248; a length of 60 gives 201, so 248 stays.
  if (a_groupe && a_elem) elem_x = std::max(a_groupe->x() + 20 + max_model_pix_len, a_elem->x());
}

// The key itself is the computations' own, by the column last sorted by.
const char* sort_value_str(Glyphe* entry) {
  bqSortValueCode = cal_sort_by;
  return bqSortValueStr(entry);
}

void ana_action(int code) {
  if (!anaDiag) return;
  // Treated before the test for a run, as hiding the window is what stops one; help likewise stays
  // available throughout.
  if (code == 666) {
    if (computation_on) exe_stop_callback(nullptr, nullptr);
    return;
  }
  if (code == 57) {
    bqHelpDialog("bq_ana_win.html", nullptr);
    return;
  }
  // Nothing changes the computations, elements or scenes while a run or a
  // load uses them.
  if (!ana_changes_allowed()) return;
  switch (code) {
    case 51: addComputations(); break;
    case 59: deleteComputations(); break;
    case 64: view_selected_calcul(); break;
    case 66: exportAll(); break;
    case 71: execute_selected_calcul(); break;
    case 74: mergeSelection(); break;
    // These codes are also the values kept in cal_sort_by.
    case 120:
    case 121:
    case 124:
    case 1000: sortBy(code); break;
    case 202: moveUp(); break;
    case 203: moveDown(); break;
    default: break;
  }
}

void ana_dis_callback(Fl_Widget*, void* code) { ana_action((int)(intptr_t)code); }

void ana_elem_dis_callback(Fl_Widget*, void* code) {
  if (!ana_changes_allowed()) return;
  switch ((int)(intptr_t)code) {
    case 55: view_selected_element(); break;
    case 59: deleteElements(); break;
    default: break;
  }
}

// Opens the first ticked element and ignores further ones. It tests for a run itself because a
// double click comes here without passing ana_elem_dis_callback.
void view_selected_element() {
  if (computation_on) return;
  if (courbesDiag && courbesDiag->shown()) courbesDiag->hide();
  for (int i = 0; i < elementGlyphes->count; i++) {
    if (!elementGlyphes->items[i].selected) continue;
    bqElementDialog(static_cast<Element*>(elementGlyphes->items[i].data), false);
    return;
  }
}

// Looks for the first ticked computation that is complete and has a result file, after the states
// have been brought up to date; ticked ones not yet done are passed over.
void view_selected_calcul() {
  calculCheckScenes();
  Calcul* found = nullptr;
  for (int i = 0; i < calculGlyphes->count && !found; i++) {
    Calcul* c = calculAt(i);
    if (calculGlyphes->items[i].selected && c && c->state == calculComplete && c->resPath) found = c;
  }
  if (!found) {
    Bq->info("%s", getLS("lsk_ana_view_1", true));
    return;
  }
  const int key = found->analysis ? found->analysis->key : 0;
  // A single point gives no curve to draw, so it goes to the view, apart from the two analyses
  // named here, which use the results window even then.
  if (found->element && found->element->nbPoints == 1 && key != kSolarAccess && key != kComfort) {
    if (courbesDiag && courbesDiag->shown()) courbesDiag->hide();
    found->isRead = 0;
    if (mainProjView) mainProjView->showResults(found, nullptr);
    return;
  }
  bqCourbesDialog(found, courbes_colorizer);
}

// ---- The lists ----

bq_calcul_browser::~bq_calcul_browser() {}

// Returning 0 tells FLTK that the event was not used; clicks and scrolling thus leave the list as
// it is during a run.
int bq_calcul_browser::handle(int event) {
  if (computation_on) return 0;
  return bq_glyphe_browser::handle(event);
}

// Puts the title columns back under the upper lists once the new size is set; the scene column
// never starts left of 120.
void bq_calcul_browser::resize(int x, int y, int w, int h) {
  bq_glyphe_browser::resize(x, y, w, h);
  if (a_groupe) modele_x = std::max(a_groupe->x(), 120);
  if (a_groupe && a_elem) elem_x = std::max(a_groupe->x() + max_model_pix_len + 20, a_elem->x());
}

// The scene check may change the state, so it comes before the state is read for the mark. A row
// without a computation gets its title alone.
void bq_calcul_browser::item_draw(void* item, int x, int y, int w, int h) const {
  const Glyphe* g = static_cast<Glyphe*>(item);
  Calcul* c = static_cast<Calcul*>(g->data);
  const int s = textsize();
  // Results of a scene changed since are shown as to do.
  if (c) calculSceneCurrent(c);
  const int state = c ? c->state : 0;
  if (a_done && a_todo && a_stopped) {
    Fl_Image* icon = state == calculNoResults ? a_todo
                     : state == calculPartial ? a_stopped
                     : state == calculComplete ? a_done
                                               : nullptr;
    if (icon) icon->draw(x, y - 1);
  } else {
    const char* mark = state == calculNoResults ? "X" : state == calculPartial ? "S" : state == calculComplete ? "D" : nullptr;
    if (mark) {
      fl_font(FL_BOLD, 11);
      fl_color(FL_BLACK);
      fl_draw(mark, x + 5, y + s);
    }
  }
  fl_font(textfont(), s);
  fl_color(g->selected ? FL_RED : textcolor());
  const int b = y + s - 1;
  // Lines the analysis title up with its heading button, or 23 pixels in when there is none.
  const int ax = ana_sort ? ana_sort->x() : x + 23;
  if (g->title) fl_draw(g->title, ax, b);
  if (c) {
    fl_draw(titleOf(kGlypheModele, c->groupe), modele_x, b);
    fl_draw(titleOf(kGlypheElement, c->element), elem_x, b);
  }
  // A small blue triangle just left of the analysis title points at the row being computed;
  // cur_cal is tested so that no row matches when none is current.
  if (computation_on && cur_cal && c == cur_cal) {
    fl_color(FL_BLUE);
    fl_polygon(ax - 7, b - 9, ax - 3, b - 5, ax - 7, b - 1);
  }
}

// The item just shows that a row was hit: what opens is the first ticked complete computation, as
// with the view tool.
void bq_calcul_browser::double_click(void* item) {
  if (item) view_selected_calcul();
}

bq_element_browser::~bq_element_browser() {}

void bq_element_browser::double_click(void*) { view_selected_element(); }
